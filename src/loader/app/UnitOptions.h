#pragma once
// "Options": the engine's program and verify options as check boxes.
#include "cLoaderEngine.h"

#include <QDialog>
#include <vector>

class QCheckBox;

namespace vxloader {

class TFormOptions : public QDialog {
    Q_OBJECT
public:
    // external: external-loader mode (every box disabled; OK takes over only
    // "Program Code" and "Program Data").
    TFormOptions(TLoaderOptions &options, bool external, QWidget *parent = nullptr);
    QCheckBox *Box(const QString &caption) const;

    void accept() override;

private:
    struct Item {
        QCheckBox *box;
        bool TLoaderOptions::*value;
    };
    TLoaderOptions &m_opt;
    bool m_external;
    std::vector<Item> m_items;
};

} // namespace vxloader
