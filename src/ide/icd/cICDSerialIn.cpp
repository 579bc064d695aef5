#include "cICDSerialIn.h"

#include <QFile>

namespace {
int decDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

void TICDSerialInBuffer::Parse(const QByteArray &m) {
    Clear();
    const qsizetype n = m.size();
    qsizetype i = 0;
    auto add = [&](char c, qsizetype pos) { m_items.push_back({c, int(pos) + 1}); };
    while (i < n) {
        const char c = m[i];
        if (c == '~') {
            if (i + 1 >= n) {
                add(c, i);
                ++i;
            } else if (m[i + 1] == '#' || m[i + 1] == '$') {
                add(m[i + 1], i + 1);
                i += 2;
            } else {
                ++i; // dropped; the next character is read normally
            }
        } else if (c == '#') {
            int value = 0, digits = 0;
            qsizetype j = i + 1;
            while (j < n && digits < 3 && decDigit(m[j]) >= 0 && value * 10 + decDigit(m[j]) < 256) {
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
        m_message = text;
    }
    Changed();
}

QString TICDSerialInTerminal::Message() const {
    std::lock_guard g(m_lock);
    return m_message;
}

void TICDSerialInTerminal::ParseLocked() {
    m_queue.Parse(m_message.toLatin1());
    m_sentUpTo = 0;
}

void TICDSerialInTerminal::AddHistoryLocked(const QString &m) {
    if (m.isEmpty() || m_history.contains(m))
        return;
    m_history.append(m);
    m_historyIndex = int(m_history.size()) - 1;
}

void TICDSerialInTerminal::Send() {
    {
        std::lock_guard g(m_lock);
        m_send = true;
        ParseLocked();
        AddHistoryLocked(m_message);
        if (m_queue.IsEmpty())
            StopLocked();
    }
    Changed();
}

void TICDSerialInTerminal::StopLocked() {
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
        m_stepRequested = false;
    }
    Changed();
}

void TICDSerialInTerminal::StepChar() {
    std::lock_guard g(m_lock);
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

void TICDSerialInTerminal::EditKey() { Stop(); }

void TICDSerialInTerminal::ShowHistoryLocked() {
    if (m_historyIndex >= 0 && m_historyIndex < m_history.size())
        m_message = m_history[m_historyIndex];
    else
        m_message.clear();
}

void TICDSerialInTerminal::HistoryBack() {
    {
        std::lock_guard g(m_lock);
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
        if (m_historyIndex < 0 || m_historyIndex >= m_history.size())
            return;
        m_history.removeAt(m_historyIndex);
        if (m_historyIndex >= m_history.size())
            m_historyIndex = int(m_history.size()) - 1;
        ShowHistoryLocked();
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
        m_sentUpTo = -1;
    }
    Changed();
}

bool TICDSerialInTerminal::Import(const QString &path) {
    QFile f(path);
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
        m_sentUpTo = next ? next->position - 1 : int(m_message.size());
        if (m_send && m_loop && m_queue.IsEmpty() && !m_message.isEmpty())
            ParseLocked();
    }
    Changed();
}

void TICDSerialInTerminal::AwaitingInput() {
    {
        std::lock_guard g(m_lock);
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
        show = !m_visible && !(repeating && !pausedWithMessage);
    }
    if (show && OnShowRequest)
        OnShowRequest();
}

bool TICDSerialInTerminal::SendDown() const { std::lock_guard g(m_lock); return m_send; }
bool TICDSerialInTerminal::PauseDown() const { std::lock_guard g(m_lock); return m_pause; }
bool TICDSerialInTerminal::LoopDown() const { std::lock_guard g(m_lock); return m_loop; }
bool TICDSerialInTerminal::Awaiting() const { std::lock_guard g(m_lock); return m_awaiting; }
bool TICDSerialInTerminal::LedBlinking() const { std::lock_guard g(m_lock); return m_led; }
TICDSerialInTerminal::TStatus TICDSerialInTerminal::Status() const {
    std::lock_guard g(m_lock);
    return m_awaiting ? TStatus::Awaiting : TStatus::Ready;
}
QString TICDSerialInTerminal::StatusText() const {
    return Status() == TStatus::Awaiting ? QStringLiteral(" Awaiting Message") : QStringLiteral(" Ready");
}
QString TICDSerialInTerminal::HistoryText() const {
    std::lock_guard g(m_lock);
    if (m_history.isEmpty())
        return QString();
    return QStringLiteral(" History Item - %1 of %2").arg(m_historyIndex + 1).arg(m_history.size());
}
QStringList TICDSerialInTerminal::History() const { std::lock_guard g(m_lock); return m_history; }
int TICDSerialInTerminal::HistoryIndex() const { std::lock_guard g(m_lock); return m_historyIndex; }
int TICDSerialInTerminal::SentUpTo() const { std::lock_guard g(m_lock); return m_sentUpTo; }
int TICDSerialInTerminal::QueueCount() const { std::lock_guard g(m_lock); return m_queue.Count(); }
