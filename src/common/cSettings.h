#pragma once
// Settings store with the suite's registry semantics.
//
// Keys are written as registry paths ("\Software\TenburyUK\VLXQ_5000\Options").
// The organisation ("TenburyUK") and the root key below it ("VLXQ_5000",
// "VelmarLoader_5000", ...) map to a QSettings organisation/application; every
// deeper key is a settings group. Reading never throws and tells a value that is
// missing from one that is stored but cannot be read as the asked type, because
// the load rules ("a missing value ends the group") depend on that difference.
#include <QString>
#include <QStringList>
#include <memory>

namespace velmar {

enum class TReadResult { Ok, Missing, Unreadable };

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Opens a key by its path. Without canCreate a key that does not exist is
    // not opened (false). With canCreate the key springs into being on first write.
    bool OpenKey(const QString &keyPath, bool canCreate);
    void CloseKey();
    bool IsOpen() const;
    QString CurrentPath() const;

    bool KeyExists(const QString &keyPath) const;
    // Deletes the key with all its values and sub-keys.
    bool DeleteKey(const QString &keyPath);

    bool ValueExists(const QString &name) const;
    TReadResult ReadBool(const QString &name, bool &out) const;
    TReadResult ReadInteger(const QString &name, int &out) const;
    TReadResult ReadString(const QString &name, QString &out) const;

    // Convenience: the stored value, or the given default when missing/unreadable.
    bool ReadBoolDef(const QString &name, bool def) const;
    int ReadIntegerDef(const QString &name, int def) const;
    QString ReadStringDef(const QString &name, const QString &def) const;

    bool WriteBool(const QString &name, bool value);
    bool WriteInteger(const QString &name, int value);
    bool WriteString(const QString &name, const QString &value);
    bool DeleteValue(const QString &name);

    // Value names of the open key in the order they were first stored.
    QStringList GetValueNames() const;
    // Names of the open key's direct sub-keys.
    QStringList GetKeyNames() const;

    // Flushes pending writes to the backing store.
    void Sync();

    struct Impl; // internal

private:
    std::unique_ptr<Impl> d;
};

} // namespace velmar
