// The main window's title from what is known: compiler version or the open
// compiler, the document's name with its modified mark, read-only.
#include "CoreFakes.h"
#include "cWindowTitle.h"

using namespace quillpad;

namespace {

TEST(WindowTitle, NamesTheCompilerAndTheDocument) {
    struct Case {
        TTitleFacts Facts;
        QString Expected;
    };
    const Case cases[] = {
        {{}, "Velmar Studio Plus - PICBASIC PRO - ()"},
        {{"3.1.0.4", false, true, "blink.bas", false, false},
         "Velmar Studio Plus - PICBASIC PRO - 3.1.0.4 (blink.bas)"},
        {{"", false, true, QStringLiteral("/home/a b/Zähler.pbp"), true, false},
         QStringLiteral("Velmar Studio Plus - PICBASIC PRO - (/home/a b/Zähler.pbp*)")},
        // The open compiler's title drops the version and never claims PICBASIC PRO.
        {{"3.1.0.4", true, true, "x.bas", true, true},
         "Velmar Studio Plus - velc open compiler (not PICBASIC PRO) (x.bas*) *** READ ONLY ***"},
        {{"", true, false, "", false, false},
         "Velmar Studio Plus - velc open compiler (not PICBASIC PRO) ()"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainWindowTitle(c.Facts), c.Expected);
    EXPECT_EQ(MainWindowTitlePrefix(), "Velmar Studio Plus - PICBASIC PRO ");
}

} // namespace
