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
} // namespace icdicons

} // namespace quillpad
