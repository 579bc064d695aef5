#pragma once
// How the results panel shows and copies a classified entry: the display
// string in the small HTML subset the panel reads (font colour and bold) and
// the plain text of "Copy All".
#include "cResults.h"
#include <QString>
#include <memory>
#include <vector>

namespace quillpad {

QString ResultDisplay(const TResultItem &item);
QString ResultPlainText(const TResultItem &item);
// All entries' plain texts, one per line.
QString ResultPlainTexts(const std::vector<std::unique_ptr<TResultItem>> &entries);

} // namespace quillpad
