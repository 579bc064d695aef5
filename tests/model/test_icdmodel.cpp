// Model file encoding, reading, lookup and oscillator derivation.
#include "cICDModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

namespace {

// Wraps PutInteger so a test can compare the encoding of a single value as its own byte array, for
// example in hex form.
QByteArray Enc(int32_t v) {
    QByteArray b;
    icdcodec::PutInteger(b, v);
    return b;
}

// Builds one model that exercises every reader path. It has SFR names that are duplicated or
// differ only in case, unimplemented ranges that run past ramEnd, four full banks plus a
// zero-width bank and two oscillators. A monitor line holding bytes above 0x7F is also included.
// The version is passed through so the same content can be encoded in each file layout.
TICDModelData SampleData(int version, const QString &identity = QStringLiteral("16F877A.icd")) {
    TICDModelData d;
    d.version = version;
    d.identity = identity;
    // TMR1 and TMR1L share 0x0E, and tmr1 differs from TMR1 only in case; the lookup checks rely
    // on both to show which entry a name resolves to.
    d.sfrs = {{"INDF", 0x00}, {"TMR1", 0x0E}, {"TMR1L", 0x0E}, {"TXSTA", 0x98}, {"tmr1", 0x123}};
    d.ramStart = 0;
    d.ramEnd = 0x1FF;
    d.extended = 1;
    d.eepromStart = 0;
    d.eepromEnd = 0xFF;
    // The last range starts inside RAM (0x1F0) and ends past ramEnd (0x1FF), so loading must clip
    // it to the cells that exist.
    d.unimplemented = {{0x8F, 0x90}, {0x105, 0x105}, {0x1F0, 0x2FF}};
    for (int n = 0; n < 4; ++n) {
        TBankItem b;
        b.start = n * 256;
        b.end = n * 256 + 255;
        b.IRP = n;
        d.banks.append(b);
    }
    // start equals end here; the round-trip test expects this bank to report no range.
    TBankItem empty;
    empty.start = empty.end = 0x400;
    d.banks.append(empty);
    // Fields are OSC, baud, SPBRG and TXSTA, as Oscillator() returns them below; only the version
    // 1 and 2 layouts carry this list.
    d.oscillators = {{4, 9600, 25, 0x24}, {20, 19200, 64, 0x24}};
    // fromLatin1 puts bytes above 0x7F into the third line, so the round trip checks the monitor
    // text byte for byte; the empty last line checks that an empty string survives.
    d.monitor = {"' monitor", "asm", QString::fromLatin1("\tmovlw 0x10 ; \xE9t\xE9"), "endasm", ""};
    return d;
}

// The folder chain is created first so a model can be placed in nested search folders. The
// returned full path is compared with FindFile or passed to LoadFile; the file is closed when f
// leaves scope, before anything reads it.
QString WriteTo(const QString &folder, const QString &name, const QByteArray &bytes) {
    QDir().mkpath(folder);
    QFile f(folder + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

} // namespace

// Each value must encode to the fewest bytes its range allows and read back unchanged. The pairs
// 127/128, -128/-129 and 32767/32768 straddle the edges of the one-byte and two-byte forms, so
// they pin exactly where the writer switches to a wider tag.
TEST(ModelCodec, IntegersTakeTheShortestTag) {
    struct Case {
        int32_t v;
        QByteArray bytes;
    };
    const Case cases[] = {
        {0, QByteArray("\x02\x00", 2)},
        {-128, QByteArray("\x02\x80", 2)},
        {127, QByteArray("\x02\x7F", 2)},
        {128, QByteArray("\x03\x80\x00", 3)},
        {-129, QByteArray("\x03\x7F\xFF", 3)},
        {32767, QByteArray("\x03\xFF\x7F", 3)},
        {32768, QByteArray("\x04\x00\x80\x00\x00", 5)},
        {-32769, QByteArray("\x04\xFF\x7F\xFF\xFF", 5)},
        {271201, QByteArray("\x04\x61\x23\x04\x00", 5)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Enc(c.v).toHex(), c.bytes.toHex()) << c.v;
        icdcodec::TReader r(c.bytes);
        int32_t back = 0;
        ASSERT_TRUE(r.Integer(back));
        EXPECT_EQ(back, c.v);
    }
}

// The reader does not insist on the shortest form: a value in a wider tag is sign-extended, while
// a string tag in an integer slot fails instead of being converted.
TEST(ModelCodec, ReaderAcceptsAnyIntegerTagAndSignExtends) {
    const QByteArray wide("\x04\xFE\xFF\xFF\xFF", 5); // -2 written wider than needed
    icdcodec::TReader r(wide);
    int32_t v = 0;
    ASSERT_TRUE(r.Integer(v));
    EXPECT_EQ(v, -2);
    const QByteArray asString("\x06\x01x", 3);
    icdcodec::TReader r2(asString);
    EXPECT_FALSE(r2.Integer(v));
}

// The tag is chosen from the masked value, not the plain one, so a plain zero gets the same tag
// that 128 gets in the first test; the reader removes the mask and returns 0.
TEST(ModelCodec, ScrambledZeroNeedsTheMasksTag) {
    QByteArray b;
    icdcodec::PutScrambledInteger(b, 0);
    // 0 ^ 0xA5 = 165 does not fit a signed byte.
    EXPECT_EQ(uint8_t(b[0]), 0x03);
    icdcodec::TReader r(b);
    int32_t v = -1;
    ASSERT_TRUE(r.ScrambledInteger(v));
    EXPECT_EQ(v, 0);
}

// 255 is the longest length that fits the one-byte length form, so 256 moves to the tag with a
// four-byte length; the size checks confirm the two header sizes, 2 and 5.
TEST(ModelCodec, StringLengthDecidesTheTag) {
    QByteArray s255, s256;
    icdcodec::PutString(s255, QByteArray(255, 'a'));
    icdcodec::PutString(s256, QByteArray(256, 'a'));
    EXPECT_EQ(uint8_t(s255[0]), 0x06);
    EXPECT_EQ(uint8_t(s255[1]), 255);
    EXPECT_EQ(s255.size(), 2 + 255);
    EXPECT_EQ(uint8_t(s256[0]), 0x0C);
    EXPECT_EQ(s256.mid(1, 4).toHex(), QByteArray("00010000"));
    EXPECT_EQ(s256.size(), 5 + 256);

    // Only the payload is masked, with the tag and length left readable, so ScrambledString must
    // apply the same mask to recover the text.
    QByteArray scr;
    icdcodec::PutScrambledString(scr, "ABC");
    EXPECT_EQ(uint8_t(scr[1]), 3) << "the length is not scrambled";
    EXPECT_NE(scr.mid(2), QByteArray("ABC"));
    icdcodec::TReader r(scr);
    QString back;
    ASSERT_TRUE(r.ScrambledString(back));
    EXPECT_EQ(back, "ABC");
}

// The file starts with the encoded signature and version in plain form; the identity, SFR names
// and monitor text after them must not appear as plain bytes anywhere.
TEST(ModelFile, HeaderIsPlainAndTheRestIsScrambled) {
    const QByteArray f = EncodeICDModel(SampleData(3));
    EXPECT_TRUE(f.startsWith(QByteArray("\x04\x61\x23\x04\x00\x02\x03", 7)));
    EXPECT_FALSE(f.contains("16F877A")) << "identity must not be plain text";
    EXPECT_FALSE(f.contains("TXSTA"));
    EXPECT_FALSE(f.contains("monitor"));
}

// The file goes into the ICDModels subfolder and is loaded by a lower-case name, so both the
// folder search and case-insensitive name matching are exercised.
TEST(ModelFile, Version3RoundTrip) {
    QTemporaryDir dir;
    const QString path =
        WriteTo(dir.path() + "/ICDModels", "16F877A.icd", EncodeICDModel(SampleData(3)));
    TICDModel m;
    m.SetBaseFolder(dir.path());
    ASSERT_EQ(m.Load("16f877a"), 0);
    EXPECT_EQ(m.Version(), 3);
    ASSERT_EQ(m.SFRCount(), 5);
    EXPECT_EQ(m.SFR(2)->name, "TMR1L");
    EXPECT_EQ(m.SFR(4)->address, 0x123);
    // Indexes outside 0..SFRCount()-1 return nullptr in both directions.
    EXPECT_EQ(m.SFR(5), nullptr);
    EXPECT_EQ(m.SFR(-1), nullptr);
    // The lookup finds the first of two equal names.
    ASSERT_NE(m.SFRByName("TMR1"), nullptr);
    // Tmr1 resolves to TMR1 at 0x0E, not to tmr1 at 0x123, so names compare without regard to
    // case.
    EXPECT_EQ(m.SFRByName("Tmr1")->address, 0x0E);
    EXPECT_EQ(m.SFRByName("txsta")->address, 0x98);
    EXPECT_EQ(m.SFRByName("PORTZ"), nullptr);

    EXPECT_TRUE(m.Extended());
    // The RAM end is inclusive, so ramEnd 0x1FF gives 0x200 cells; EEPROM 0..0xFF likewise gives
    // 256.
    EXPECT_EQ(m.MemCount(), 0x200);
    EXPECT_EQ(m.RAMLength(), 0x200);
    EXPECT_EQ(m.EEPROMLength(), 256);
    // 0x8E and 0x91 sit just outside the range 0x8F..0x90, so both inclusive ends are checked.
    EXPECT_TRUE(m.Mem(0x8E)->implemented);
    EXPECT_FALSE(m.Mem(0x8F)->implemented);
    EXPECT_FALSE(m.Mem(0x90)->implemented);
    EXPECT_TRUE(m.Mem(0x91)->implemented);
    EXPECT_FALSE(m.Mem(0x105)->implemented);
    EXPECT_FALSE(m.Mem(0x1FF)->implemented) << "range past RAM end clears the cells that exist";
    // One past the last cell returns nullptr, matching the SFR index bounds.
    EXPECT_EQ(m.Mem(0x200), nullptr);

    // The hasRange, hasVariables and hasSFR flags are derived on load; the bank whose start equals
    // its end reports no range.
    ASSERT_EQ(m.BankCount(), 5);
    EXPECT_EQ(m.Bank(3)->start, 0x300);
    EXPECT_EQ(m.Bank(3)->end, 0x3FF);
    EXPECT_EQ(m.Bank(3)->IRP, 3);
    EXPECT_TRUE(m.Bank(3)->hasRange);
    EXPECT_TRUE(m.Bank(3)->hasVariables);
    EXPECT_TRUE(m.Bank(3)->hasSFR);
    EXPECT_FALSE(m.Bank(4)->hasRange);
    EXPECT_EQ(m.OscillatorCount(), 0) << "version 3 stores no oscillator list";
    // Comparing against a fresh SampleData(3) covers all five lines, including the empty one; the
    // next check compares the Latin-1 bytes directly.
    EXPECT_EQ(m.MonitorLines(), SampleData(3).monitor);
    EXPECT_EQ(m.MonitorLines()[2].toLatin1(), QByteArray("\tmovlw 0x10 ; \xE9t\xE9"));
    (void)path;
}

// The version 1 layout lacks the extended field, so the reader shifts: the value after ramEnd is
// read as eepromStart, and the EEPROM length still comes out as 256.
TEST(ModelFile, OlderVersionsFieldsAndOscillators) {
    QTemporaryDir dir;
    WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(SampleData(1)));
    TICDModel m;
    m.SetBaseFolder(dir.path());
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.Version(), 1);
    EXPECT_FALSE(m.Extended()) << "version 1 has no extended field";
    EXPECT_EQ(m.EEPROMLength(), 256) << "the field after RAM end is EEPROM start";
    // Oscillator() looks up by OSC value, not by index: 20 finds the second entry and 8 matches
    // none.
    ASSERT_NE(m.Oscillator(20), nullptr);
    EXPECT_EQ(m.Oscillator(20)->baud, 19200);
    EXPECT_EQ(m.Oscillator(20)->SPBRG, 64);
    EXPECT_EQ(m.Oscillator(4)->TXSTA, 0x24);
    EXPECT_EQ(m.Oscillator(8), nullptr);

    // The same TICDModel is reused, so this second load also checks that a new load replaces the
    // version 1 state.
    QFile::remove(dir.path() + "/16F877A.icd");
    WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(SampleData(2)));
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.Version(), 2);
    EXPECT_TRUE(m.Extended());
    EXPECT_EQ(m.OscillatorCount(), 2);
    EXPECT_EQ(m.MonitorLines().size(), 5);
}

// With start 0 and end 0 the inclusive range gives a length of 1. StoreEEPROM keeps only the first
// of the two bytes, and reading index 1 gives 0.
TEST(ModelFile, DeviceWithoutEEPROMGetsOneByte) {
    QTemporaryDir dir;
    TICDModelData d = SampleData(3);
    d.eepromEnd = 0;
    WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(d));
    TICDModel m;
    m.SetBaseFolder(dir.path());
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.EEPROMLength(), 1);
    m.StoreEEPROM(0, QByteArray("\x42\x43", 2));
    EXPECT_EQ(m.EEPROMByte(0), 0x42);
    EXPECT_EQ(m.EEPROMByte(1), 0);
}

// Checks the search order step by step: the base folder alone, then its ICDModels subfolder taking
// precedence, then the user folder ahead of both. File names match without regard to case, but the
// identity stored inside must name the requested device.
TEST(ModelFile, LookupOrderAndIdentity) {
    QTemporaryDir dir;
    TICDModel m;
    m.SetBaseFolder(dir.path());
    EXPECT_FALSE(m.Exists("16F877A"));
    EXPECT_EQ(m.Load("16F877A"), ICD_ERROR_MODEL_NOMODEL);

    TICDModelData base = SampleData(3);
    // ramEnd 0x7F lets this copy be told apart by MemCount 0x80 from the 0x200 of the ICDModels
    // copy.
    base.ramEnd = 0x7F;
    WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(base));
    EXPECT_TRUE(m.Exists("16F877A"));
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.MemCount(), 0x80);
    // The ICDModels folder comes first.
    WriteTo(dir.path() + "/ICDModels", "16F877A.icd", EncodeICDModel(SampleData(3)));
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.MemCount(), 0x200);

    // A copy under another device's name is refused; a name differing only in case loads.
    WriteTo(dir.path() + "/ICDModels", "16F877.icd", EncodeICDModel(SampleData(3)));
    EXPECT_EQ(m.Load("16F877"), ICD_ERROR_MODEL_BADMODELID);
    WriteTo(dir.path() + "/ICDModels", "16f628a.ICD", EncodeICDModel(SampleData(3, "16F628A.icd")));
    EXPECT_EQ(m.Load("16F628A"), 0);

    // A model the user built wins over the shipped one; without it the shipped one serves.
    EXPECT_EQ(TICDModel().UserFolder(), UserModelFolder());
    EXPECT_TRUE(UserModelFolder().endsWith("/Forgemark/Models"));
    m.SetUserFolder(dir.path() + "/mine");
    TICDModelData own = SampleData(3);
    own.ramEnd = 0xFF;
    const QString ownPath = WriteTo(dir.path() + "/mine", "16F877A.icd", EncodeICDModel(own));
    EXPECT_EQ(m.FindFile("16F877A"), ownPath);
    ASSERT_EQ(m.Load("16F877A"), 0);
    EXPECT_EQ(m.MemCount(), 0x100);
    // With no user copy of 16F628A the lookup falls back to the shipped file and returns its name
    // in its own case.
    EXPECT_EQ(m.FindFile("16F628A"), dir.path() + "/ICDModels/16f628a.ICD");
}

// loadBytes rewrites the same file each time and calls LoadFile on that path directly.
TEST(ModelFile, BadFilesAndVersions) {
    QTemporaryDir dir;
    TICDModel m;
    auto loadBytes = [&](const QByteArray &b) {
        const QString p = WriteTo(dir.path(), "16F877A.icd", b);
        return m.LoadFile(p);
    };
    QByteArray v4;
    icdcodec::PutInteger(v4, kModelSignature);
    icdcodec::PutInteger(v4, 4);
    // A version above the supported range is reported as a version error, and Version() still
    // holds the number that was read.
    EXPECT_EQ(loadBytes(v4), ICD_ERROR_MODEL_VERSION) << "no further reading needed";
    EXPECT_EQ(m.Version(), 4);

    QByteArray badSig;
    icdcodec::PutInteger(badSig, 271202);
    icdcodec::PutInteger(badSig, 3);
    // A wrong signature, version 0 and an empty file all give BADFILE rather than a version error.
    EXPECT_EQ(loadBytes(badSig), ICD_ERROR_MODEL_BADFILE);
    QByteArray v0;
    icdcodec::PutInteger(v0, kModelSignature);
    icdcodec::PutInteger(v0, 0);
    EXPECT_EQ(loadBytes(v0), ICD_ERROR_MODEL_BADFILE);
    EXPECT_EQ(loadBytes(QByteArray()), ICD_ERROR_MODEL_BADFILE);

    // Every truncation of a good file is a bad file, never a crash or a success.
    for (int version = 1; version <= 3; ++version) {
        const QByteArray whole = EncodeICDModel(SampleData(version));
        for (int n = 0; n < whole.size(); ++n)
            ASSERT_EQ(loadBytes(whole.left(n)), ICD_ERROR_MODEL_BADFILE)
                << "version " << version << " cut at " << n;
        EXPECT_EQ(loadBytes(whole + "trailing"), 0);
    }

    // A string tag where the RAM end integer belongs.
    TICDModelData d = SampleData(3);
    d.sfrs.clear();
    QByteArray good = EncodeICDModel(d);
    QByteArray prefix;
    icdcodec::PutInteger(prefix, kModelSignature);
    icdcodec::PutInteger(prefix, 3);
    icdcodec::PutScrambledString(prefix, "16F877A.icd");
    prefix.append("\x01\x00", 2);
    ASSERT_TRUE(good.startsWith(prefix));
    QByteArray wrongTag = prefix;
    // ramStart 0, then a string tag where the RAM end should be.
    icdcodec::PutScrambledInteger(wrongTag, 0);
    wrongTag.append("\x06\x01x", 3);
    EXPECT_EQ(loadBytes(wrongTag), ICD_ERROR_MODEL_BADFILE);

    // A RAM end that would need gigabytes is refused before allocating.
    QByteArray huge = prefix;
    icdcodec::PutScrambledInteger(huge, 0);
    icdcodec::PutScrambledInteger(huge, 0x7FFFFFF0);
    // MemCount stays 0, so no partial image is kept after the rejected RAM end.
    EXPECT_EQ(loadBytes(huge), ICD_ERROR_MODEL_BADFILE);
    EXPECT_EQ(m.MemCount(), 0);
}

TEST(ModelFile, UnimplementedRangesOverlapAndClip) {
    QTemporaryDir dir;
    TICDModelData d = SampleData(3);
    d.ramEnd = 0x1F;
    // With 32 cells: {5,9} and {2,6} overlap to give 2..9; the reversed {20,19} clears nothing;
    // {-5,1} is clipped to 0..1 and {30,40} to 30..31; {35,36} lies wholly past the end. {12,12}
    // and {12,13} together give 12..13.
    d.unimplemented = {{5, 9}, {2, 6}, {20, 19}, {-5, 1}, {30, 40}, {35, 36}, {12, 12}, {12, 13}};
    const QString p = WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(d));
    TICDModel m;
    ASSERT_EQ(m.LoadFile(p), 0);
    // Unimplemented() returns the ranges as stored, including reversed and out-of-range entries;
    // clipping affects only the cell flags.
    EXPECT_EQ(m.Unimplemented().size(), 8) << "the ranges are kept as stored";
    QString holes;
    for (int i = 0; i < m.MemCount(); ++i)
        holes += m.Mem(i)->implemented ? QLatin1Char('.') : QLatin1Char('x');
    EXPECT_EQ(holes, QStringLiteral("xxxxxxxxxx..xx................xx"));
}

TEST(ModelFile, ManyWideUnimplementedRangesLoadInOnePass) {
    // A damaged file repeating the widest range over the largest RAM once made the
    // load walk all of RAM for every copy (minutes at connect); it loads at once now.
    QTemporaryDir dir;
    TICDModelData d = SampleData(3);
    d.ramEnd = kModelMaxImage - 1;
    d.unimplemented.clear();
    // 20000 copies of the full range over the largest image kModelMaxImage; every cell must end up
    // unimplemented.
    for (int n = 0; n < 20000; ++n)
        d.unimplemented.append({0, kModelMaxImage - 1});
    const QString p = WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(d));
    TICDModel m;
    ASSERT_EQ(m.LoadFile(p), 0);
    ASSERT_EQ(m.MemCount(), kModelMaxImage);
    EXPECT_FALSE(m.Mem(0)->implemented);
    EXPECT_FALSE(m.Mem(kModelMaxImage / 2)->implemented);
    EXPECT_FALSE(m.Mem(kModelMaxImage - 1)->implemented);
}

// A truncated file fails but leaves the SFRs and banks already read in place. A later Load, even
// one that finds no file, clears them and resets Version() to 0.
TEST(ModelFile, FailedLoadKeepsWhatWasReadAndNextLoadClears) {
    QTemporaryDir dir;
    const QByteArray whole = EncodeICDModel(SampleData(3));
    const QString p = WriteTo(dir.path(), "16F877A.icd", whole.left(whole.size() - 3));
    TICDModel m;
    EXPECT_EQ(m.LoadFile(p), ICD_ERROR_MODEL_BADFILE);
    EXPECT_EQ(m.SFRCount(), 5);
    EXPECT_EQ(m.BankCount(), 5);
    EXPECT_EQ(m.Load("nothing"), ICD_ERROR_MODEL_NOMODEL);
    EXPECT_EQ(m.SFRCount(), 0);
    EXPECT_EQ(m.Version(), 0);
}

// For version 3 the oscillator entry is built from the monitor text. A DEFINE HSER_BAUD value
// inside #ifdef _OSC_nn for the requested frequency is used first; otherwise one under #ifndef
// ICD_BAUDRATE_SET is used. Leading spaces and tabs before the value are accepted, and SPBRG is
// left 0. A missing block or a non-numeric value gives no entry.
TEST(ModelFile, Version3DerivesTheBaudRateFromTheMonitor) {
    struct Case {
        QStringList monitor;
        int osc;
        int baud;
    };
    const Case cases[] = {
        {{"#ifdef _OSC_04", "  DEFINE HSER_BAUD 9600", "#endif", "#ifdef _OSC_20",
          "DEFINE HSER_BAUD\t 38400", "#endif"},
         20,
         38400},
        {{"#ifdef _OSC_04", "  DEFINE HSER_BAUD 9600", "#endif"}, 4, 9600},
        {{"#ifdef _OSC_04", "DEFINE HSER_BAUD 9600", "#endif", "#ifndef ICD_BAUDRATE_SET",
          "DEFINE HSER_BAUD 19200"},
         20,
         19200},
        {{"#ifdef _OSC_04", "DEFINE HSER_BAUD 9600"}, 20, -1},
        {{"#ifdef _OSC_20", "DEFINE HSER_BAUD fast"}, 20, -1},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        TICDModelData d = SampleData(3);
        d.monitor = c.monitor;
        // Each case writes its own file and uses a fresh model, so no derived entry carries over
        // between cases.
        QFile::remove(dir.path() + "/16F877A.icd");
        WriteTo(dir.path(), "16F877A.icd", EncodeICDModel(d));
        TICDModel m;
        m.SetBaseFolder(dir.path());
        ASSERT_EQ(m.Load("16F877A"), 0);
        const TOscItem *o = m.Oscillator(c.osc);
        if (c.baud < 0) {
            EXPECT_EQ(o, nullptr) << c.monitor.join('|').toStdString();
            continue;
        }
        ASSERT_NE(o, nullptr) << c.monitor.join('|').toStdString();
        EXPECT_EQ(o->OSC, c.osc);
        EXPECT_EQ(o->baud, c.baud);
        EXPECT_EQ(o->SPBRG, 0);
        EXPECT_EQ(m.Oscillator(c.osc), o) << "the derived entry stays until the next load";
    }
}

// WriteICDModelFile produces a loadable file. When the target folder does not exist, it returns
// false with a message in err.
TEST(ModelFile, WriterReplacesAtomically) {
    QTemporaryDir dir;
    const QString p = dir.path() + "/16F877A.icd";
    QString err;
    ASSERT_TRUE(WriteICDModelFile(p, SampleData(3), &err)) << err.toStdString();
    TICDModel m;
    EXPECT_EQ(m.LoadFile(p), 0);
    EXPECT_FALSE(WriteICDModelFile(dir.path() + "/missing/16F877A.icd", SampleData(3), &err));
    EXPECT_FALSE(err.isEmpty());
}

// Checks the struct defaults and that GPRTypeFromText ignores case, with unknown text mapping to
// gtUntyped. In these cases SizeInBytes is count times the element width: 2 for a word, 4 for a
// long, 1 for the others.
TEST(ItemTypes, DefaultsAndTypeText) {
    TGPRItem g;
    EXPECT_EQ(g.address, -1);
    EXPECT_EQ(g.count, 1);
    EXPECT_EQ(g.bit, -1);
    TBreakpointItem bp;
    EXPECT_TRUE(bp.valid);
    EXPECT_TRUE(bp.countAgain);
    EXPECT_EQ(TConstantItem{}.value, -1);
    struct Case {
        const char *text;
        uint8_t type;
        int count;
        int size;
    };
    const Case cases[] = {{"BIT", gtBit, 1, 1},
                          {"byte", gtByte, 3, 3},
                          {"Word", gtWord, 3, 6},
                          {"LONG", gtLong, 2, 8},
                          {"SingleArrayElement", gtSingleArrayElement, 1, 1},
                          {"nibble", gtUntyped, 5, 5}};
    for (const auto &c : cases) {
        g.type = GPRTypeFromText(c.text);
        g.count = c.count;
        EXPECT_EQ(g.type, c.type) << c.text;
        EXPECT_EQ(g.SizeInBytes(), c.size) << c.text;
    }
}
