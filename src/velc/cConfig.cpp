/*
 * Turns what the program asks for about configuration into assembler configuration lines.
 * BuildConfiguration first has Collect pull #CONFIG blocks and @ DEVICE lines out of the statement
 * tree, noting any ASM configuration directive. It then passes #CONFIG text through, uses the
 * defaults, emits nothing, or lays the fuse items over the defaults. TConfigState keeps the chosen
 * symbols per configuration word. Resolve finds a setting's symbol, Set files it by field mask,
 * and Lines joins each word's symbols into a __config line.
 */
#include "cConfig.h"
#include <map>

namespace velc {

namespace {

// The configuration being built: per word, the settings chosen, one symbol per
// field (the field's bits as the key), in the order they were chosen.
struct TWordState {
    // Each entry pairs a field's bit mask with its chosen symbol; FromUser runs parallel with one
    // flag per entry, so the two vectors are always erased and appended together.
    std::vector<std::pair<int, QString>> Fields; // mask -> symbol
    std::vector<bool> FromUser;
};

class TConfigState {
public:
    explicit TConfigState(const TDevice &d) : m_dev(d), m_words(d.ConfigWords.size()) {}

    // The header's symbol for a setting name as users write it ("XT_OSC",
    // "INTRC_OSC_NOCLKOUT", "WDT_OFF", "MCLR_OFF", "LVP_OFF"); empty when none.
    QString Resolve(const QString &setting) const {
        const QString n = setting.trimmed().toUpper();
        QStringList names = {n};
        // Older names of the fuse lines and the ones gputils' headers use today.
        static const std::map<QString, QStringList> aliases = {
            {"PROTECT_OFF", {"CP_OFF"}},
            {"PROTECT_ON", {"CP_ON", "CP_ALL"}},
            {"MCLR_OFF", {"MCLRE_OFF"}},
            {"MCLR_ON", {"MCLRE_ON"}},
            {"BOD_OFF", {"BODEN_OFF", "BOREN_OFF"}},
            {"BOD_ON", {"BODEN_ON", "BOREN_ON"}},
            {"PWRT_ON", {"PWRTE_ON", "PWRTEN_ON"}},
            {"PWRT_OFF", {"PWRTE_OFF", "PWRTEN_OFF"}},
            {"WDT_OFF", {"WDTE_OFF", "WDTEN_OFF"}},
            {"WDT_ON", {"WDTE_ON", "WDTEN_ON"}},
            {"XT_OSC", {"FOSC_XT", "OSC_XT", "FOSC_XT_XT"}},
            {"HS_OSC", {"FOSC_HS", "OSC_HS"}},
            {"LP_OSC", {"FOSC_LP", "OSC_LP"}},
            {"EC_OSC", {"FOSC_EC", "FOSC_ECH", "EXTCLK_OSC"}},
            {"INTRC_OSC_NOCLKOUT",
             {"INTOSC_OSC_NOCLKOUT", "FOSC_INTOSCIO", "FOSC_INTOSC", "INTIO_OSC", "INTIO2_OSC"}},
            {"INTRC_OSC_CLKOUT", {"INTOSC_OSC_CLKOUT", "FOSC_INTOSCCLK", "FOSC_INTOSC"}},
        };
        auto it = aliases.find(n);
        if (it != aliases.end())
            names << it->second;
        // For each candidate the underscored form is tried before the bare one, then the per-word
        // forms; the first symbol the device defines wins, so "XT_OSC" tries "_XT_OSC" before
        // "XT_OSC" and before its aliases.
        for (const QString &c : names) {
            for (const QString &sym : {QLatin1Char('_') + c, c})
                if (m_dev.ConfigSymbols.contains(sym))
                    return sym;
            // PIC18 headers add the word: _WDT_OFF_2H.
            for (const TConfigWordInfo &w : m_dev.ConfigWords) {
                // The suffix is the word name after its first seven characters, so a word named
                // _CONFIG2H gives _WDT_OFF_2H; shorter names are skipped by the size test.
                const QString sym = QLatin1Char('_') + c + QLatin1Char('_') + w.Name.mid(7);
                if (w.Name.size() > 7 && m_dev.ConfigSymbols.contains(sym))
                    return sym;
            }
        }
        return QString();
    }

    // Sets a field; returns the symbol it replaces when the user had set it already.
    QString Set(const QString &symbol, bool fromUser) {
        const int word = m_dev.ConfigSymbolWord.value(symbol, -1);
        const int mask = m_dev.ConfigSymbolMask.value(symbol, 0);
        if (word < 0)
            return QString();
        TWordState &w = m_words[size_t(word)];
        // Only the first entry whose mask overlaps the new one is replaced, and the new setting
        // moves to the end. For example, defaults set _XT_OSC and the user then asks for HS_OSC:
        // the oscillator masks overlap, so _XT_OSC is erased and _HS_OSC appended.
        for (size_t i = 0; i < w.Fields.size(); ++i) {
            if ((w.Fields[i].first & mask) == 0)
                continue;
            // A replacement is reported only when the old entry came from the user and is a
            // different symbol; overriding a default or repeating a setting stays silent.
            const QString old =
                w.FromUser[i] && w.Fields[i].second != symbol ? w.Fields[i].second : QString();
            // A setting that only shares bits with another one (rare) replaces it too.
            w.Fields.erase(w.Fields.begin() + long(i));
            w.FromUser.erase(w.FromUser.begin() + long(i));
            w.Fields.emplace_back(mask, symbol);
            w.FromUser.push_back(fromUser);
            return old;
        }
        w.Fields.emplace_back(mask, symbol);
        w.FromUser.push_back(fromUser);
        return QString();
    }

    QStringList Lines() const {
        QStringList out;
        // With one configuration word the line omits the word name, as in "__config _XT_OSC &
        // _WDT_OFF"; words with nothing chosen produce no line.
        const bool single = m_dev.ConfigWords.size() == 1;
        for (size_t i = 0; i < m_words.size(); ++i) {
            const TWordState &w = m_words[i];
            if (w.Fields.empty())
                continue;
            QStringList syms;
            for (const auto &f : w.Fields)
                syms << f.second;
            const QString value = syms.join(QStringLiteral(" & "));
            if (single)
                out << QStringLiteral("\t__config %1").arg(value);
            else
                out << QStringLiteral("\t__config %1, %2").arg(m_dev.ConfigWords[i].Name, value);
        }
        return out;
    }

    void Defaults(double oscMHz) {
        const QStringList xt = {"XT_OSC"}, hs = {"HS_OSC"};
        // Above 4 MHz HS is tried first, otherwise XT; the first that resolves is kept. 20 MHz
        // gives HS_OSC, exactly 4 gives XT_OSC, and a part that has only one of the two gets that
        // one.
        for (const QString &s : oscMHz > 4 ? hs + xt : xt + hs) {
            const QString sym = Resolve(s);
            if (!sym.isEmpty()) {
                Set(sym, false);
                break;
            }
        }
        for (const char *s : {"WDT_OFF", "LVP_OFF"}) {
            const QString sym = Resolve(QLatin1String(s));
            if (!sym.isEmpty())
                Set(sym, false);
        }
    }

private:
    const TDevice &m_dev;
    std::vector<TWordState> m_words;
};

// Gives the first token of the line upper-cased, ignoring text after ';'. "  __config\t_XT_OSC ;
// fuses" gives "__CONFIG" because the space-split token is split again on tabs.
QString FirstWord(const QString &line) {
    QString t = line.trimmed();
    const int semi = int(t.indexOf(QLatin1Char(';')));
    if (semi >= 0)
        t = t.left(semi);
    return t.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)
        .section(QLatin1Char('\t'), 0, 0, QString::SectionSkipEmpty)
        .toUpper();
}

bool SetsConfiguration(const QString &asmLine) {
    const QString w = FirstWord(asmLine);
    return w == QLatin1String("__CONFIG") || w == QLatin1String("CONFIG") ||
           w == QLatin1String("__FUSES");
}

// The device named on a fuse line ("PIC16F628A", "16F628A").
bool LooksLikePart(const QString &item, QString &normal) {
    // An optional PIC prefix is removed, and the rest must be at least four characters: two
    // digits, then a letter. "PIC16F628A" gives "16F628A", while "WDT_OFF" fails; normal is
    // written only on success.
    QString n = item.toUpper();
    if (n.startsWith(QLatin1String("PIC")))
        n = n.mid(3);
    if (n.size() < 4 || !n[0].isDigit() || !n[1].isDigit() || !n[2].isLetter())
        return false;
    normal = n;
    return true;
}

struct TCollected {
    std::vector<TStmtPtr> DeviceLines;  // @ DEVICE (taken out of the tree)
    std::vector<TStmtPtr> ConfigBlocks; // #CONFIG (taken out of the tree)
    bool OwnLines = false;              // @ __config, CONFIG in an ASM block
};

// Walks bodies at every depth, Else included, so a #CONFIG inside an IF is also removed. Moved
// statements are erased in place, so i advances only past kept ones.
void Collect(TBody &body, TCollected &c) {
    for (size_t i = 0; i < body.size();) {
        TStmt &s = *body[i];
        if (s.Kind == TStmtKind::Config) {
            c.ConfigBlocks.push_back(std::move(body[i]));
            body.erase(body.begin() + long(i));
            continue;
        }
        if (IsDeviceLine(s)) {
            c.DeviceLines.push_back(std::move(body[i]));
            body.erase(body.begin() + long(i));
            continue;
        }
        if (s.Kind == TStmtKind::Asm)
            for (const QString &l : s.AsmLines)
                c.OwnLines = c.OwnLines || SetsConfiguration(l);
        for (TBody &b : s.Bodies)
            Collect(b, c);
        Collect(s.Else, c);
        ++i;
    }
}

} // namespace

double OscFromDefine(long long value) {
    return value == 3 ? 3.579545 : double(value);
}

bool IsDeviceLine(const TStmt &s) {
    return s.Kind == TStmtKind::Asm && s.OneLine && !s.AsmLines.isEmpty() &&
           FirstWord(s.AsmLines.front()) == QLatin1String("DEVICE");
}

QStringList DefaultConfigLines(const TDevice &device, double oscMHz) {
    TConfigState st(device);
    st.Defaults(oscMHz);
    return st.Lines();
}

bool BuildConfiguration(TProgram &program, const TDevice &device, double oscMHz, TDiagnostics &diag,
                        QStringList &lines) {
    TCollected c;
    Collect(program.Statements, c);
    const int errorsBefore = diag.ErrorCount();
    lines.clear();
    // When #CONFIG blocks are present, their lines pass through unchanged in source order with no
    // defaults, and every @ DEVICE line is reported with 503.
    if (!c.ConfigBlocks.empty()) {
        for (const TStmtPtr &d : c.DeviceLines)
            diag.Report(503, d->Pos);
        for (const TStmtPtr &b : c.ConfigBlocks)
            lines << b->AsmLines;
        return diag.ErrorCount() == errorsBefore;
    }
    // Without fuse lines, the program's own directives, if any, set everything and no lines are
    // produced; otherwise only the defaults are used.
    if (c.DeviceLines.empty()) {
        if (!c.OwnLines)
            lines = DefaultConfigLines(device, oscMHz);
        return true;
    }
    // Fuse lines together with the program's own directives: only the first DEVICE line is
    // reported, and nothing is produced.
    if (c.OwnLines) {
        diag.Report(503, c.DeviceLines.front()->Pos);
        return false;
    }
    // Defaults go in first with FromUser false, so a fuse item for the same field replaces them
    // without a 504.
    TConfigState st(device);
    st.Defaults(oscMHz);
    for (const TStmtPtr &d : c.DeviceLines) {
        QString text = d->AsmLines.front().trimmed();
        const int semi = int(text.indexOf(QLatin1Char(';')));
        if (semi >= 0)
            text = text.left(semi);
        // Drops the six letters of DEVICE; "DEVICE pic16F628A, XT_OSC" yields the items
        // "pic16F628A" and "XT_OSC".
        text = text.mid(6); // after DEVICE
        for (QString item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            item = item.trimmed();
            if (item.isEmpty())
                continue;
            QString part;
            if (LooksLikePart(item, part)) {
                if (part != device.Name)
                    diag.Report(502, d->Pos, {item, device.Name});
                continue;
            }
            const QString sym = st.Resolve(item);
            if (sym.isEmpty()) {
                diag.Report(501, d->Pos, {item, device.Name});
                continue;
            }
            // When two items set one field, for example XT_OSC then HS_OSC, the later one wins and
            // 504 names the earlier symbol without its first character.
            const QString old = st.Set(sym, true);
            if (!old.isEmpty())
                diag.Report(504, d->Pos, {item, old.mid(1)});
        }
    }
    lines = st.Lines();
    return diag.ErrorCount() == errorsBefore;
}

} // namespace velc
