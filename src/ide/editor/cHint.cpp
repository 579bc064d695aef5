/*
 * Keeps a fixed table of command and operator words, each with its parameter text and help topic,
 * for the editor's parameter pop-up and its help lookup. The constructor turns the table into
 * THintEntry records and sorts them by keyword, which Find needs for its binary search. HintLookup
 * and HelpLookup both go through Find and store the joined parameters and the topic for HintText()
 * and HelpTopic(). The two differ only in how they treat words that have no parameter text.
 */
#include "cHint.h"

#include <algorithm>

namespace quillpad {

namespace {

// One raw table row. params holds the parameters separated by '#'; an empty params marks a word
// that has help but no pop-up.
struct Raw {
    const char *keyword;
    const char *params;
    const char *topic;
};

// Keywords are lower case, and preprocessor words keep their leading '#'. The order here does not
// matter for lookup because the constructor sorts the entries. Among equal keywords the earlier
// row would win, because the sort is stable and lower_bound finds the first match. The '#' inside
// a topic such as a page anchor is never split, because only params goes through SplitParams.
const Raw kTable[] = {
    {"branch", "Index#[Label{,Label...}]", "branch.html"},
    {"branchl", "Index#[Label{,Label...}]", "branchl.html"},
    {"button", "Pin#Down#Delay#Rate#BVar#Action#Label", "button.html"},
    {"call", "Label", "call.html"},
    {"count", "Pin#Period#Var", "count.html"},
    {"data", "{@Location,}Constant{,Constant...}", "data.html"},
    {"debug", "Item{,Item...}", "debug.html"},
    {"dtmfout", "Pin#{Onms,Offms,}[Tone{,Tone...}]", "dtmfout.html"},
    {"div32", "Number", "div32.html"},
    {"eeprom", "{Location,}[Constant{,Constant...}]", "eeprom.html"},
    {"for", "Count = Start", "for-next.html"},
    {"to", "End {STEP {-} Inc}", "for-next.html"},
    {"next", "{Count}", "for-next.html"},
    {"freqout", "Pin#Ohms#Frequency1{,Frequency2}", "freqout.html"},
    {"gosub", "Label", "gosub.html"},
    {"goto", "Label", "goto.html"},
    {"high", "Pin", "high.html"},
    {"hserin", "{ParityLabel,}{Timeout,Label,}[Item{,...}]", "hserin.html"},
    {"hserout", "[Item{,Item...}]", "hserout.html"},
    {"hpwm", "Channel#Dutycycle#Frequency", "hpwm.html"},
    {"i2cread", "DataPin#ClockPin#Control#{Address,}[Var{,Var...}]{,Label}", "i2cread.html"},
    {"i2cwrite", "DataPin,ClockPin,Control,{Address,}[Value{,Value...}]{,Label}", "i2cwrite.html"},
    {"if", "Comp {AND/OR Comp...}", "if-then.html"},
    {"then", "Label | Statement", "if-then.html"},
    {"else", "Statement", "if-then.html"},
    {"case", "Variable | Expr1 {,Exp2...} | Else", "selectcase.html"},
    {"input", "Pin", "input.html"},
    {"let", "Var = Value", "let.html"},
    {"lcdin", "{Address,}[Var{,Var...}]", "lcdin.html"},
    {"lcdout", "Item{,Item...}", "lcdout.html"},
    {"lookdown", "Search#[Constant{,Constant...}]#Var", "lookdown.html"},
    {"lookdown2", "Search#{Test}[Value{,Value...}]#Var", "lookdown2.html"},
    {"lookup", "Index#[Constant{,Constant...}]#Var", "lookup.html"},
    {"lookup2", "Index#[Value{,Value...}]#Var", "lookup2.html"},
    {"low", "Pin", "low.html"},
    {"nap", "Period", "nap.html"},
    {"output", "Pin", "output.html"},
    {"owin", "Pin#Mode#[Item{,Item...}]", "owin.html"},
    {"owout", "Pin#Mode#[Item{,Item...}]", "owout.html"},
    {"pause", "Period", "pause.html"},
    {"pauseus", "Period", "pauseus.html"},
    {"peek", "Address#Var", "peek.html"},
    {"poke", "Address#Value", "poke.html"},
    {"pot", "Pin#Scale#Var", "pot.html"},
    {"pulsin", "Pin#State#Var", "pulsin.html"},
    {"pulsout", "Pin#Period", "pulsout.html"},
    {"pwm", "Pin#Duty#Cycle", "pwm.html"},
    {"random", "Var", "random.html"},
    {"rctime", "Pin#State#Var", "rctime.html"},
    {"read", "Address#Var", "read.html"},
    {"resume", "{Label}", "resume.html"},
    {"reverse", "Pin", "reverse.html"},
    {"serin", "Pin#Mode,{Timeout,Label,}{[Qual...],}{Item...}", "serin.html"},
    {"serin2", "DataPin{\\FlowPin},Mode,{ParityLabel,}{Timeout,Label,}[Item...]", "serin2.html"},
    {"serout", "Pin#Mode#[Item{,Item...}]", "serout.html"},
    {"serout2", "DataPin{\\FlowPin},Mode,{Pace,}{Timeout,Label,}[Item...]", "serout2.html"},
    {"rep", "c\\n", "serout2.html"},
    {"str", "{\\n}", "serout2.html"},
    {"shiftin", "DataPin#ClockPin#Mode#[Var{\\Bits}...]", "shiftin.html"},
    {"shiftout", "DataPin#ClockPin#Mode#[Var{\\Bits}...]", "shiftout.html"},
    {"sleep", "Period", "sleep.html"},
    {"sound", "Pin#[Note,Duration{,Note,Duration...}]", "sound.html"},
    {"swap", "Variable#Variable", "swap.html"},
    {"toggle", "Pin", "toggle.html"},
    {"usbin", "Endpoint#Buffer#CountVar#Label", "usbin.html"},
    {"usbout", "Endpoint#Buffer#Count#Label", "usbout.html"},
    {"while", "Condition", "while-wend.html"},
    {"write", "Address#Value", "write.html"},
    {"xin", "DataPin#ZeroPin#{Timeout,Label,}[Var{,...}]", "xin.html"},
    {"xout", "DataPin#ZeroPin#[HouseCode\\KeyCode{\\Repeat}{,...}]", "xout.html"},
    {"include", "Filename", "include.html"},
    {"adcin", "Channel#Var", "adcin.html"},
    {"debugin", "{Timeout, Label,}[Item {, Item...}]", "debugin.html"},
    {"readcode", "Address#Var", "readcode.html"},
    {"writecode", "Address#Value", "writecode.html"},
    {"erasecode", "Block", "erasecode.html"},
    {"until", "Condition", "repeat-until.html"},
    {"hserin2", "{ParityLabel,}{Timeout,Label,}[Item{,...}]", "hserin2.html"},
    {"hserout2", "[Item{,Item...}]", "hserout2.html"},
    {"do", "{UNTIL Condition} {WHILE Condition}", "pbp-do-loop.html"},
    {"loop", "{UNTIL Condition} {WHILE Condition}", "pbp-do-loop.html"},
    {"elseif", "{ELSEIF Comp {AND/OR Comp...} THEN", "if-then.html"},
    {"arrayread", "ArrayVar, {Maxlength, Label,}[Item...]", "pbp_arrayread.html"},
    {"arraywrite", "ArrayVar, {Maxlength, Label,}[Item...]", "pbp_arraywrite.html"},
    {"peekcode", "Address,Var", "pbp_peekcode.html"},
    {"pokecode", "{@Address,}Value{,Value...}", "pbp_pokecode.html"},
    {"#define", "ConstantName{Value}", "pbp_preprocessor.html#define"},
    {"#error", "{\"message\"}", "pbp_preprocessor.html#error"},
    {"#warning", "{\"message\"}", "pbp_preprocessor.html#warning"},
    {"#msg", "\"message\"", "pbp_preprocessor.html#msg"},
    {"#if", "Condition{AND|OR Condition}", "pbp_preprocessor.html#if...else...endif"},
    {"#ifdef", "Constant", "pbp_preprocessor.html#ifdef...else...endif"},
    {"#ifndef", "Constant", "pbp_preprocessor.html#ifndef"},
    // Help only.
    {"select", "", "selectcase.html"},
    {"is", "", "selectcase.html"},
    {"usbinit", "", "usbinit.html"},
    {"usbservice", "", "usbservice.html"},
    {"define", "", "define.html"},
    {"var", "", "variables.html"},
    {"asm", "", "asm.html"},
    {"endasm", "", "asm.html"},
    {"con", "", "constants.html"},
    {"clear", "", "clear.htm"},
    {"clearwdt", "", "clearwdt.html"},
    {"disable", "", "disable.html"},
    {"enable", "", "enable.htm"},
    {"end", "", "end.htm"},
    {"endif", "", "if-then.html"},
    {"return", "", "return.html"},
    {"stop", "", "stop.html"},
    {"symbol", "", "symbols.html"},
    {"wend", "", "while-wend.html"},
    {"abs", "", "abs.html"},
    {"cos", "", "cos.html"},
    {"dcd", "", "dcd.html"},
    {"dig", "", "dig.html"},
    {"max", "", "max-and-min.html"},
    {"min", "", "max-and-min.html"},
    {"ncd", "", "ncd.html"},
    {"rev", "", "rev.html"},
    {"sin", "", "sin.html"},
    {"sqr", "", "sqr.html"},
    {"and", "", "logical-op.html"},
    {"or", "", "logical-op.html"},
    {"xor", "", "logical-op.html"},
    {"not", "", "logical-op.html"},
    {"repeat", "", "repeat-until.html"},
    {"atn", "", "pbp_atn.html"},
    {"hyp", "", "pbp_hyp.html"},
    {"exit", "", "pbp_exit.htm"},
    {"#else", "", "pbp_preprocessor.html#if...else...endif"},
    {"#endif", "", "pbp_preprocessor.html#if...else...endif"},
};

} // namespace

// Splits the text only at '#'. For example, "Pin#Period#Var" becomes "Pin", "Period", "Var". A
// text with no '#', even one with commas, stays a single parameter. An empty or all-blank text
// returns an empty list rather than one empty item.
QStringList THint::SplitParams(const QString &text) {
    QStringList out;
    if (text.trimmed().isEmpty())
        return out;
    for (const QString &p : text.split(QLatin1Char('#')))
        out << p.trimmed();
    return out;
}

// Builds every entry up front and then sorts by QString's code-unit order. As a result, '#' words
// sort before the letter words, and Find's lower_bound relies on this sorted order.
THint::THint() {
    m_entries.reserve(std::size(kTable));
    for (const Raw &r : kTable)
        m_entries.push_back({QString::fromLatin1(r.keyword), QString::fromLatin1(r.topic),
                             SplitParams(QString::fromLatin1(r.params))});
    // The comparison here must match the one used in Find. Otherwise lower_bound could miss
    // entries that are present.
    std::stable_sort(
        m_entries.begin(), m_entries.end(),
        [](const THintEntry &a, const THintEntry &b) { return a.Keyword < b.Keyword; });
}

// The word is lowercased before the search because every stored keyword is lower case. A match
// needs the exact keyword after that, so "GOSUB" finds "gosub" but "gosu" finds nothing. The
// returned pointer points into m_entries, which is never changed after construction.
const THintEntry *THint::Find(const QString &word) const {
    const QString key = word.toLower();
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const THintEntry &e, const QString &k) { return e.Keyword < k; });
    if (it != m_entries.end() && it->Keyword == key)
        return &*it;
    return nullptr;
}

// The topic is cleared first, but m_hintText is not. After a failed lookup, HintText() still
// returns the text from the last successful one.
bool THint::HintLookup(const QString &word) {
    m_topic.clear();
    const THintEntry *e = Find(word);
    // Help-only words, whose params are empty, fail here. Together with an unknown word, this is
    // what keeps the pop-up from showing.
    if (!e || e->Params.isEmpty())
        return false;
    // For "count", the result is "Pin, Period, Var".
    m_hintText = e->Params.join(QStringLiteral(", "));
    m_topic = e->HelpTopic;
    return true;
}

// This succeeds for help-only words too, and their hint text becomes empty because the parameter
// list is empty.
bool THint::HelpLookup(const QString &word) {
    m_topic.clear();
    const THintEntry *e = Find(word);
    if (!e)
        return false;
    m_hintText = e->Params.join(QStringLiteral(", "));
    m_topic = e->HelpTopic;
    return true;
}

} // namespace quillpad
