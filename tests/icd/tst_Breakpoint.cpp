// Breakpoints: the table, pass counts with and without counting again, and
// revalidation against the code-address map.
#include "IcdTestUtil.h"
#include "cICD.h"

using namespace velmar;
using namespace quillpad;

TEST(Breakpoint, TableIgnoresTheCaseOfPaths) {
    TICDBreakpoint b;
    // Paths compare without regard to case, so the second Add is a duplicate; the stored path
    // comes back lowercased from Find.
    EXPECT_TRUE(b.Add("/P/Prog.bas", 12));
    EXPECT_FALSE(b.Add("/p/prog.BAS", 12));
    EXPECT_TRUE(b.Add("/p/prog.bas", 13));
    ASSERT_NE(b.Find("/P/PROG.BAS", 12), nullptr);
    EXPECT_EQ(b.Find("/P/PROG.BAS", 12)->file, "/p/prog.bas");
    EXPECT_EQ(b.Find("/p/prog.bas", 14), nullptr);
    EXPECT_TRUE(b.Remove("/P/PROG.bas", 12));
    EXPECT_FALSE(b.Remove("/P/PROG.bas", 12));
    EXPECT_EQ(b.Count(), 1);
}

TEST(Breakpoint, PassCounts) {
    struct Case {
        int passCount;
        bool countAgain;
        // A pass count of 0 or 1 stops on every pass; 3 with countAgain stops on 3, 6 and 9; 3
        // without it stops on pass 3 and every pass after.
        std::vector<int> stops; // passes (1-based) out of 10 that stop
    };
    const Case cases[] = {
        {0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, true, {3, 6, 9}},
        {3, false, {3, 4, 5, 6, 7, 8, 9, 10}},
        {1, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        TBreakpointItem b;
        b.passCount = c.passCount;
        b.countAgain = c.countAgain;
        std::vector<int> stops;
        for (int pass = 1; pass <= 10; ++pass) {
            // Cleared before each pass, so hit shows whether this call stopped.
            b.hit = false;
            if (TICDBreakpoint::Reached(b)) {
                EXPECT_TRUE(b.hit);
                stops.push_back(pass);
            } else {
                EXPECT_FALSE(b.hit);
            }
        }
        EXPECT_EQ(stops, c.stops) << c.passCount << " " << c.countAgain;
    }
}

TEST(Breakpoint, RevalidationMarksLinesWithoutAMonitorCall) {
    TICD icd;
    QTemporaryDir dir;
    const QString src = dir.path() + "/p.bas";
    icdtest::WriteFile(src, "X VAR BYTE\n");
    ASSERT_EQ(icd.ParseListing({"gpasm", "; " + src + " 00005 X = 1", " dcall?l _vlxmonitor",
                                "0010 goto    _vlxmonitor"},
                               "16F628A"),
              0);
    icd.Breakpoints.Add(src, 5);
    icd.Breakpoints.Add(src, 6);
    TBreakpointItem *on = icd.Breakpoints.Find(src, 5);
    on->hitCounter = 2;
    on->hit = true;
    icd.RevalidateBreakpoints();
    EXPECT_TRUE(on->valid);
    EXPECT_EQ(on->hitCounter, 0);
    EXPECT_FALSE(on->hit);
    EXPECT_FALSE(icd.Breakpoints.Find(src, 6)->valid);
    // An invalid breakpoint never stops: the target never reports its line.
    icd.PositionReported(0x11, nullptr);
    EXPECT_EQ(icd.CurrentLine(), 5);
    EXPECT_TRUE(on->hit);
    EXPECT_EQ(icd.ErrorCode(), 0);
    // No line maps to address 0x40, so the report sets the address error.
    icd.PositionReported(0x40, nullptr);
    EXPECT_EQ(icd.ErrorCode(), ICD_ERROR_ADDRESS);
}
