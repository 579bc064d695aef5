/*
 * Feeds a typed message to the program's serial input, one byte at a time. TICDSerialInBuffer
 * turns the message text into items of a byte plus the 1-based message position it came from,
 * reading "#ddd" decimal and "$hh" hex escapes and "~#" or "~$" for literal characters.
 * TICDSerialInTerminal keeps the message, history and Send, Pause, Loop and LED state under one
 * lock shared by the window and the worker: the worker takes the front byte with NextChar,
 * confirms it with CharSent, and reports input waits through AwaitingInput, InputDone and
 * IdleWhileAwaiting. THserinNeed reads an HSERIN statement's item list and, fed the bytes sent,
 * tracks which item the program is still waiting for.
 */
#include "cICDSerialIn.h"

#include <QFile>
#include <QRegularExpression>

namespace quillpad {

namespace {
int decDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void TICDSerialInBuffer::Parse(const QByteArray &m) {
    Clear();
    const qsizetype n = m.size();
    qsizetype i = 0;
    // Positions are 1-based message offsets; an escape's item takes the position of its "#" or
    // "$".
    auto add = [&](char c, qsizetype pos) { m_items.push_back({c, int(pos) + 1}); };
    while (i < n) {
        const char c = m[i];
        if (c == '~') {
            // A "~" at the very end is kept as a literal "~".
            if (i + 1 >= n) {
                add(c, i);
                ++i;
            } else if (m[i + 1] == '#' || m[i + 1] == '$') {
                add(m[i + 1], i + 1);
                i += 2;
            } else {
                // e.g. "~a" sends only "a".
                ++i; // dropped; the next character is read normally
            }
        } else if (c == '#') {
            int value = 0, digits = 0;
            qsizetype j = i + 1;
            // Up to three digits are taken while the value stays below 256, so "#65" sends 65 and
            // "#300" sends 30 followed by a literal "0".
            while (j < n && digits < 3 && decDigit(m[j]) >= 0 &&
                   value * 10 + decDigit(m[j]) < 256) {
                value = value * 10 + decDigit(m[j]);
                ++digits;
                ++j;
            }
            if (digits > 0) {
                add(char(value), i);
                i = j;
            } else {
                add(c, i);
                if (i + 1 < n)
                    add(m[i + 1], i + 1);
                i += 2;
            }
        } else if (c == '$') {
            int value = 0, digits = 0;
            qsizetype j = i + 1;
            // At most two hex digits: "$414" sends 0x41 then "4", and "$4" at the end sends 4.
            while (j < n && digits < 2 && hexDigit(m[j]) >= 0) {
                value = value * 16 + hexDigit(m[j]);
                ++digits;
                ++j;
            }
            if (digits > 0) {
                add(char(value), i);
                i = j;
            } else {
                add(c, i);
                if (i + 1 < n)
                    add(m[i + 1], i + 1);
                i += 2;
            }
        } else {
            add(c, i);
            ++i;
        }
    }
}

QByteArray TICDSerialInBuffer::Bytes() const {
    QByteArray out;
    // Only items from m_head on are included.
    for (size_t i = m_head; i < m_items.size(); ++i)
        out.append(m_items[i].text);
    return out;
}

// ---------------------------------------------------------------------------

void TICDSerialInTerminal::Changed() {
    if (OnChanged)
        OnChanged();
}

void TICDSerialInTerminal::SetMessage(const QString &text) {
    {
        std::lock_guard g(m_lock);
        // The queue is not rebuilt here; new text is sent only after the next Send.
        m_message = text;
    }
    Changed();
}

QString TICDSerialInTerminal::Message() const {
    std::lock_guard g(m_lock);
    return m_message;
}

void TICDSerialInTerminal::ParseLocked() {
    // The whole message is read again as Latin-1, and a m_sentUpTo of 0 means nothing is sent yet;
    // -1 marks that no send is running.
    m_queue.Parse(m_message.toLatin1());
    m_sentUpTo = 0;
}

void TICDSerialInTerminal::AddHistoryLocked(const QString &m) {
    // Empty messages and messages already anywhere in the history are not added, and then the
    // history position does not move.
    if (m.isEmpty() || m_history.contains(m))
        return;
    m_history.append(m);
    m_historyIndex = int(m_history.size()) - 1;
}

void TICDSerialInTerminal::Send() {
    {
        std::lock_guard g(m_lock);
        m_send = true;
        // Send always restarts from the message's first character, even mid-send.
        ParseLocked();
        AddHistoryLocked(m_message);
        // An empty message releases Send at once instead of leaving it down with nothing to send.
        if (m_queue.IsEmpty())
            StopLocked();
    }
    Changed();
}

void TICDSerialInTerminal::StopLocked() {
    // When no send is running this does nothing, leaving the queue and m_sentUpTo as they are.
    if (!m_send)
        return;
    m_queue.Clear();
    m_sentUpTo = -1;
    m_send = false;
}

void TICDSerialInTerminal::Stop() {
    {
        std::lock_guard g(m_lock);
        StopLocked();
    }
    Changed();
}

void TICDSerialInTerminal::SetPaused(bool on) {
    {
        std::lock_guard g(m_lock);
        m_pause = on;
        // A step requested before the pause changed is dropped so it cannot release a character
        // later.
        m_stepRequested = false;
    }
    Changed();
}

void TICDSerialInTerminal::StepChar() {
    std::lock_guard g(m_lock);
    // Lets NextChar release one character while paused; no change notice is sent.
    m_stepRequested = true;
}

void TICDSerialInTerminal::SetLoop(bool on) {
    {
        std::lock_guard g(m_lock);
        m_loop = on;
    }
    Changed();
}

void TICDSerialInTerminal::Reset() {
    {
        std::lock_guard g(m_lock);
        // Pause, the message and the history survive a reset.
        m_led = false;
        m_awaiting = false;
        StopLocked();
        m_loop = false;
    }
    Changed();
}

void TICDSerialInTerminal::SetVisible(bool v) {
    std::lock_guard g(m_lock);
    m_visible = v;
}

void TICDSerialInTerminal::EditKey() {
    // Any edit of the message stops a running send so the queue never runs on text that is no
    // longer shown.
    Stop();
}

void TICDSerialInTerminal::ShowHistoryLocked() {
    // A position outside the history empties the message.
    if (m_historyIndex >= 0 && m_historyIndex < m_history.size())
        m_message = m_history[m_historyIndex];
    else
        m_message.clear();
}

void TICDSerialInTerminal::HistoryBack() {
    {
        std::lock_guard g(m_lock);
        // The send stops even when already at the first entry, in which case the message stays as
        // it is.
        StopLocked();
        if (m_historyIndex > 0) {
            --m_historyIndex;
            ShowHistoryLocked();
        }
    }
    Changed();
}

void TICDSerialInTerminal::HistoryForward() {
    {
        std::lock_guard g(m_lock);
        StopLocked();
        if (m_historyIndex + 1 < m_history.size()) {
            ++m_historyIndex;
            ShowHistoryLocked();
        }
    }
    Changed();
}

void TICDSerialInTerminal::DeleteHistoryItem() {
    {
        std::lock_guard g(m_lock);
        // Nothing to delete means no change notice either.
        if (m_historyIndex < 0 || m_historyIndex >= m_history.size())
            return;
        m_history.removeAt(m_historyIndex);
        // Deleting the last entry moves the position to the new last one; an emptied history gives
        // -1 and an empty message.
        if (m_historyIndex >= m_history.size())
            m_historyIndex = int(m_history.size()) - 1;
        ShowHistoryLocked();
        // While sending, the newly shown message is queued from its start.
        if (m_send)
            ParseLocked();
    }
    Changed();
}

void TICDSerialInTerminal::ClearAll() {
    {
        std::lock_guard g(m_lock);
        m_history.clear();
        m_historyIndex = -1;
        m_message.clear();
        m_queue.Clear();
        // The Send, Pause and Loop flags are kept.
        m_sentUpTo = -1;
    }
    Changed();
}

bool TICDSerialInTerminal::Import(const QString &path) {
    QFile f(path);
    // A missing or unreadable file changes nothing; otherwise the file becomes the message and a
    // history entry, but is not sent until Send.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(f.readAll());
    {
        std::lock_guard g(m_lock);
        m_message = text;
        AddHistoryLocked(text);
    }
    Changed();
    return true;
}

// --- worker side -----------------------------------------------------------

QByteArray TICDSerialInTerminal::NextChar() {
    // The front byte is returned without removing it; CharSent removes it once delivered, so a
    // byte that was not delivered is offered again. Paused, each StepChar releases exactly one
    // byte, since the request is used up here.
    std::lock_guard g(m_lock);
    const TICDSerialItem *first = m_queue.First();
    if (!first)
        return QByteArray();
    if (m_pause) {
        if (!m_stepRequested)
            return QByteArray();
        m_stepRequested = false;
    }
    return QByteArray(1, first->text);
}

void TICDSerialInTerminal::RepeatOrReleaseLocked() {
    // With Loop down and a message present, the queue starts over from the beginning; otherwise
    // Send is released.
    if (m_loop && m_send && !m_message.isEmpty())
        ParseLocked();
    else
        StopLocked();
}

void TICDSerialInTerminal::CharSent() {
    {
        std::lock_guard g(m_lock);
        m_queue.RemoveFirst();
        const TICDSerialItem *next = m_queue.First();
        // m_sentUpTo counts the message characters fully sent: for "#65B", sending 0x41 leaves the
        // next item at position 4, so 3, i.e. "#65"; after the last item it is the message length.
        m_sentUpTo = next ? next->position - 1 : int(m_message.size());
        // While looping, an emptied queue is refilled at once so the next NextChar starts the
        // message again; without Loop, Send stays down until AwaitingInput or InputDone releases
        // it.
        if (m_send && m_loop && m_queue.IsEmpty() && !m_message.isEmpty())
            ParseLocked();
    }
    Changed();
}

void TICDSerialInTerminal::AwaitingInput() {
    {
        std::lock_guard g(m_lock);
        // The program waits with nothing queued: the first such call lights the LED and either
        // repeats the message or releases Send.
        if (m_queue.IsEmpty()) {
            if (!m_awaiting) {
                m_awaiting = true;
                m_led = true;
                RepeatOrReleaseLocked();
            }
        } else if (m_send && m_pause) {
            if (!m_awaiting) {
                m_awaiting = true;
                m_led = true;
            }
        } else if (m_awaiting) {
            m_led = false;
            m_awaiting = false;
        }
    }
    Changed();
}

void TICDSerialInTerminal::InputDone() {
    {
        std::lock_guard g(m_lock);
        // A finished input with the queue used up repeats or releases the send as above.
        if (m_queue.IsEmpty() && m_send)
            RepeatOrReleaseLocked();
        m_led = false;
        m_awaiting = false;
    }
    Changed();
}

void TICDSerialInTerminal::IdleWhileAwaiting() {
    bool show = false;
    {
        std::lock_guard g(m_lock);
        const bool repeating = m_loop && m_send && !m_message.isEmpty();
        const bool pausedWithMessage = m_pause && !m_message.isEmpty();
        // The window is asked for only when hidden, and not while a loop repeats by itself, though
        // a paused loop with a message still asks.
        show = !m_visible && !(repeating && !pausedWithMessage);
    }
    if (show && OnShowRequest)
        OnShowRequest();
}

bool TICDSerialInTerminal::SendDown() const {
    std::lock_guard g(m_lock);
    return m_send;
}
bool TICDSerialInTerminal::PauseDown() const {
    std::lock_guard g(m_lock);
    return m_pause;
}
bool TICDSerialInTerminal::LoopDown() const {
    std::lock_guard g(m_lock);
    return m_loop;
}
bool TICDSerialInTerminal::Awaiting() const {
    std::lock_guard g(m_lock);
    return m_awaiting;
}
bool TICDSerialInTerminal::LedBlinking() const {
    std::lock_guard g(m_lock);
    return m_led;
}
TICDSerialInTerminal::TStatus TICDSerialInTerminal::Status() const {
    std::lock_guard g(m_lock);
    return m_awaiting ? TStatus::Awaiting : TStatus::Ready;
}
QString TICDSerialInTerminal::StatusText() const {
    // Both texts start with a blank.
    return Status() == TStatus::Awaiting ? QStringLiteral(" Awaiting Message")
                                         : QStringLiteral(" Ready");
}
QString TICDSerialInTerminal::HistoryText() const {
    std::lock_guard g(m_lock);
    if (m_history.isEmpty())
        return QString();
    // Shown 1-based, e.g. " History Item - 2 of 5".
    return QStringLiteral(" History Item - %1 of %2").arg(m_historyIndex + 1).arg(m_history.size());
}
QStringList TICDSerialInTerminal::History() const {
    std::lock_guard g(m_lock);
    return m_history;
}
int TICDSerialInTerminal::HistoryIndex() const {
    std::lock_guard g(m_lock);
    return m_historyIndex;
}
int TICDSerialInTerminal::SentUpTo() const {
    std::lock_guard g(m_lock);
    return m_sentUpTo;
}
int TICDSerialInTerminal::QueueCount() const {
    std::lock_guard g(m_lock);
    return m_queue.Count();
}

// --- HSERIN item count ------------------------------------------------------

namespace {
// Splits at commas outside strings and brackets.
QStringList splitItems(const QString &s) {
    QStringList out;
    bool in = false;
    int depth = 0;
    qsizetype start = 0;
    // Quotes switch string mode and brackets nest, so a comma inside WAIT("x,y") or b(1,2) does
    // not split; an empty input gives one empty item.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"'))
            in = !in;
        else if (!in && (c == QLatin1Char('(') || c == QLatin1Char('[')))
            ++depth;
        else if (!in && (c == QLatin1Char(')') || c == QLatin1Char(']')))
            --depth;
        else if (!in && depth == 0 && c == QLatin1Char(',')) {
            out << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    out << s.mid(start).trimmed();
    return out;
}

// A number as PIC BASIC writes constants: 12, $1F, %101, "A".
bool constantValue(const QString &t, int &v) {
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1Char('%')))
        v = t.mid(1).toInt(&ok, 2);
    else if (t.size() == 3 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
        v = t[1].unicode() & 0xFF;
        ok = true;
    } else
        v = t.toInt(&ok, 10);
    return ok;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above every base used, so any non-digit fails the digitValue < base test in Feed.
    return 99;
}
} // namespace

THserinNeed::THserinNeed(const QString &statement) {
    // The first HSERIN outside strings; its item list is the bracket after it.
    const QString lower = statement.toLower();
    qsizetype at = -1, count = 0;
    bool in = false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == QLatin1Char('"')) {
            in = !in;
            continue;
        }
        // Only whole-word "hserin" outside strings counts; every such word is counted so a line
        // holding several is rejected below.
        if (in || lower.mid(i, 6) != QLatin1String("hserin"))
            continue;
        const bool before =
            i == 0 || !(lower[i - 1].isLetterOrNumber() || lower[i - 1] == QLatin1Char('_'));
        const bool after = i + 6 >= lower.size() ||
                           !(lower[i + 6].isLetterOrNumber() || lower[i + 6] == QLatin1Char('_'));
        if (before && after) {
            if (at < 0)
                at = i;
            ++count;
        }
    }
    if (at < 0 || count != 1)
        return; // none, or several on the line: which one waits is not known
    // The first "[" after the keyword, so a timeout part before the list, as in "HSERIN 500,
    // Label, [DEC x]", is passed over.
    const qsizetype open = lower.indexOf(QLatin1Char('['), at);
    if (open < 0)
        return;
    int depth = 0;
    qsizetype close = -1;
    in = false;
    // Brackets inside strings are ignored while matching the one that closes the list.
    for (qsizetype i = open; i < lower.size() && close < 0; ++i) {
        if (lower[i] == QLatin1Char('"'))
            in = !in;
        else if (!in && lower[i] == QLatin1Char('['))
            ++depth;
        else if (!in && lower[i] == QLatin1Char(']') && --depth == 0)
            close = i;
    }
    if (close < 0)
        return;
    m_known = true;
    // Items are taken from the original statement, not the lower-cased copy, so WAIT text keeps
    // its case; one item that cannot be read makes the whole statement unknown.
    for (const QString &item : splitItems(statement.mid(open + 1, close - open - 1)))
        if (!ParseItem(item))
            m_known = false;
    if (m_items.empty())
        m_known = false;
}

bool THserinNeed::ParseItem(const QString &itemIn) {
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z_]\\w*(\\s*\\(\\s*\\w+\\s*\\)|\\s*\\.\\s*\\w+)*$"));
    static const QRegularExpression number(QStringLiteral("^(I?)(S?)(DEC|HEX|BIN)(\\d?)\\s+\\S.*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression str(
        QStringLiteral("^STR\\s+[^\\\\]+\\\\\\s*([^\\\\\\s]+)\\s*(?:\\\\\\s*(\\S+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skip(QStringLiteral("^SKIP\\s+(\\S+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wait(QStringLiteral("^WAIT\\s*\\(\\s*\"([^\"]+)\"\\s*\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString item = itemIn.trimmed();
    TItem t;
    // e.g. "SDEC2 x" gives base 10, signed, 2 digits, while "HEX x" gives count 0, a number of any
    // length; a leading "I" is matched but not used.
    if (const auto m = number.match(item); m.hasMatch()) {
        t.kind = TItem::Number;
        const QString b = m.captured(3).toUpper();
        t.base = b == QLatin1String("HEX") ? 16 : b == QLatin1String("BIN") ? 2 : 10;
        t.sign = !m.captured(2).isEmpty();
        t.count = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    } else if (const auto m2 = str.match(item); m2.hasMatch()) {
        t.kind = TItem::Str;
        if (!constantValue(m2.captured(1), t.count) || t.count <= 0)
            return false;
        if (!m2.captured(2).isEmpty()) {
            int e = 0;
            if (!constantValue(m2.captured(2), e))
                return false;
            t.hasEnd = true;
            t.end = char(e);
        }
    } else if (const auto m3 = skip.match(item); m3.hasMatch()) {
        t.kind = TItem::Skip;
        if (!constantValue(m3.captured(1), t.count) || t.count <= 0)
            return false;
    } else if (const auto m4 = wait.match(item); m4.hasMatch()) {
        t.kind = TItem::Wait;
        t.text = m4.captured(1).toLatin1();
    } else if (name.match(item).hasMatch() && !item.contains(QLatin1Char(' '))) {
        const QString up = item.toUpper();
        if (up == QLatin1String("STR") || up == QLatin1String("WAITSTR") ||
            up == QLatin1String("SKIP"))
            return false;
        t.kind = TItem::Byte;
    } else {
        // Anything else, such as WAITSTR forms or a modifier with no target, cannot be tracked.
        return false;
    }
    m_items.push_back(t);
    return true;
}

void THserinNeed::Feed(char c) {
    // Bytes after the last item are ignored.
    if (m_index >= m_items.size())
        return;
    TItem &t = m_items[m_index];
    bool done = false;
    switch (t.kind) {
    case TItem::Byte:
        done = true;
        break;
    case TItem::Skip:
    case TItem::Str:
        // The end byte itself is counted as part of the string.
        ++m_got;
        done = m_got >= t.count || (t.kind == TItem::Str && t.hasEnd && c == t.end);
        break;
    case TItem::Wait:
        // A sliding window of the last bytes: for "OK", feeding "x", "O", "K" gives "x", "xO",
        // then "OK", which completes.
        m_seen.append(c);
        if (m_seen.size() > t.text.size())
            m_seen.remove(0, m_seen.size() - t.text.size());
        done = m_seen == t.text;
        break;
    case TItem::Number: {
        // Non-digits before the first digit are skipped; e.g. for DEC, "a12," ignores "a", counts
        // "1" and "2", and "," ends it.
        const bool digit = digitValue(c) < t.base;
        if (digit) {
            ++m_got;
            done = t.count > 0 && m_got >= t.count;
        } else if (m_got > 0) {
            // The ending character is used up by this item, not passed on to the next one.
            done = true; // the character after the digits ends the number
        }
        break;
    }
    }
    if (done) {
        // Each completed item moves on and resets the byte count and the WAIT window.
        ++m_index;
        m_got = 0;
        m_seen.clear();
    }
}

} // namespace quillpad
