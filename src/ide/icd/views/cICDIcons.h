#pragma once
// Small images of the ICD windows, drawn at run time: row icons of the memory
// views, the link arrow of the message dialogs and the serial-in LED.
#include "cICDViewData.h"

#include <QIcon>
#include <QPixmap>

namespace quillpad {

namespace icdicons {
QIcon RowIcon(icdview::TICDRowIcon kind);
QPixmap LinkArrow();
QPixmap Led(bool on);
// Simple tool-button glyphs for the serial-in window.
QIcon Glyph(const QString &name, bool grey = false);
} // namespace icdicons

} // namespace quillpad
