// F1 in Forge Mark opens its page of the manual.
#include "UnitHelp.h"
#include "UnitMain.h"
#include <QShortcut>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace forgemark;

// Builds the model-builder window over a temporary folder, finds its F1 shortcut and fires it. It
// expects one help request for the manual with an empty topic. The hook is cleared afterwards, so
// no later code calls a lambda that captures the local list.
TEST(ForgemarkHelp, F1OpensItsPage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TModelBuilderWindow form(QString(), QString(),
                             std::make_unique<TModels>(dir.path() + "/INI", dir.path() + "/Models",
                                                       dir.path() + "/Monitor"));
    QShortcut *f1 = nullptr;
    for (QShortcut *s : form.findChildren<QShortcut *>())
        if (s->key() == QKeySequence(Qt::Key_F1))
            f1 = s;
    ASSERT_NE(f1, nullptr);
    QStringList asked;
    SetHelpRequestHook(
        [&](const QString &file, const QString &topic) { asked << file + "|" + topic; });
    emit f1->activated();
    SetHelpRequestHook(nullptr);
    EXPECT_EQ(asked, QStringList{"Forgemark.chm|"});
}
