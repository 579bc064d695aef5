#pragma once
// The serial-in terminal's core: the message parser (TICDSerialInBuffer) and
// the sending rules shared between the debugger's worker thread (next_char,
// char_sent, awaiting_input, input_done) and the user-interface thread (send,
// stop, pause, step, loop, history). One mutex guards the queue and the flags;
// what changes on screen is announced through OnChanged, which the window
// forwards to its own thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace quillpad {

struct TICDSerialItem {
    char text = 0;    // the one byte to send
    int position = 0; // 1-based index in the message of the first source character
};

class TICDSerialInBuffer {
public:
    // Replaces the queue by the bytes of the message:
    //   ~# and ~$ give a literal # or $, ~ before anything else is dropped;
    //   #ddd gives one byte (at most three digits, value below 256);
    //   $hh gives one byte (at most two hex digits); others are taken as they are.
    void Parse(const QByteArray &message);
    bool IsEmpty() const { return m_head >= m_items.size(); }
    int Count() const { return int(m_items.size() - m_head); }
    const TICDSerialItem *First() const { return IsEmpty() ? nullptr : &m_items[m_head]; }
    void RemoveFirst() {
        if (!IsEmpty())
            ++m_head;
    }
    void Clear() {
        m_items.clear();
        m_head = 0;
    }
    // The queued bytes, for inspection.
    QByteArray Bytes() const;

private:
    std::vector<TICDSerialItem> m_items;
    size_t m_head = 0;
};

// How many characters the program's HSERIN statement reads, judged item by
// item from the characters as they go out, so that the debugger never puts a
// character on the wire that the statement does not read (one too many would
// reach the monitor as a command). Items: a variable (one character), DEC,
// HEX, BIN with optional digit count and S/I forms (leading characters that are
// no digits are skipped; the number ends at its digit count or with the first
// other character, which is read too), STR array\n or STR array\n\c, SKIP n
// and WAIT("text"). Any other form leaves the count unknown.
class THserinNeed {
public:
    // statement: the source line or statement that holds the HSERIN.
    explicit THserinNeed(const QString &statement);
    bool Known() const { return m_known; }
    // The statement has read everything it asks for (never, when unknown).
    bool Satisfied() const { return m_known && m_index >= m_items.size(); }
    void Feed(char c);

private:
    struct TItem {
        enum TKind { Byte, Number, Str, Skip, Wait } kind = Byte;
        int count = 0; // digits (0: any), characters of STR/SKIP
        int base = 10;
        bool sign = false;
        bool hasEnd = false;
        char end = 0;    // STR's end character
        QByteArray text; // WAIT's text
    };
    bool ParseItem(const QString &item);
    std::vector<TItem> m_items;
    size_t m_index = 0;
    int m_got = 0;     // characters or digits taken for the current item
    QByteArray m_seen; // WAIT: the last characters
    bool m_known = false;
};

// What the worker needs of the terminal.
class TICDSerialInPort {
public:
    virtual ~TICDSerialInPort() = default;
    virtual QByteArray NextChar() = 0;
    virtual void CharSent() = 0;
    virtual void AwaitingInput() = 0;
    virtual void InputDone() = 0;
    // Called about every half second while the target waits for input: the
    // terminal asks its window to show itself when that is due.
    virtual void IdleWhileAwaiting() = 0;
};

class TICDSerialInTerminal : public TICDSerialInPort {
public:
    enum class TStatus { Ready, Awaiting };

    // --- user-interface thread ---
    void SetMessage(const QString &text);
    QString Message() const;
    void Send();          // Enter / F5
    void Stop();          // F6
    void SetPaused(bool); // F7 toggles
    void StepChar();      // F8
    void SetLoop(bool);
    void Reset(); // the debugger stopped: LED off, stop sending, Loop off
    void SetVisible(bool v);
    void EditKey(); // any other key while sending cancels it
    void HistoryBack();
    void HistoryForward();
    void DeleteHistoryItem();
    void ClearAll();
    bool Import(const QString &path);

    // --- worker thread ---
    QByteArray NextChar() override;
    void CharSent() override;
    void AwaitingInput() override;
    void InputDone() override;
    void IdleWhileAwaiting() override;

    // --- state for the window ---
    bool SendDown() const;
    bool PauseDown() const;
    bool LoopDown() const;
    bool Awaiting() const;
    bool LedBlinking() const;
    TStatus Status() const;
    QString StatusText() const;  // " Ready" / " Awaiting Message"
    QString HistoryText() const; // " History Item - n of m", "" when empty
    QStringList History() const;
    int HistoryIndex() const;
    // Characters of the message already sent (shown silver); -1 when the
    // message is not coloured as sending (blue covers the rest).
    int SentUpTo() const;
    int QueueCount() const;

    // Raised (on whatever thread changed the state) when the window must repaint.
    std::function<void()> OnChanged;
    // Raised from the worker when the hidden window should show itself.
    std::function<void()> OnShowRequest;

private:
    void ParseLocked();
    void RepeatOrReleaseLocked();
    void AddHistoryLocked(const QString &m);
    void ShowHistoryLocked();
    void StopLocked();
    void Changed();

    mutable std::recursive_mutex m_lock;
    TICDSerialInBuffer m_queue;
    QString m_message;
    QStringList m_history;
    int m_historyIndex = -1;
    bool m_send = false, m_pause = false, m_loop = false;
    bool m_awaiting = false, m_stepRequested = false, m_led = false;
    bool m_visible = false;
    int m_sentUpTo = -1;
};

} // namespace quillpad
