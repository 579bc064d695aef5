/*
 * Maps registry-style key paths onto QSettings in native format and user scope, so the same paths
 * work with the registry on Windows and with settings files elsewhere. A path such as
 * "Software\Org\App\Group" gives the organisation, the application and a chain of groups. OpenKey
 * positions one QSettings object at that key, and every read, write and value listing then works
 * on it until CloseKey syncs it and lets it go. Value and group names are matched without regard
 * to case. A hidden list value records the order in which names were first written, and
 * GetValueNames returns names in that order.
 */
#include "cSettings.h"
#include "cPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velmar {

namespace {
// Holds the order in which a key's values were first written; registry
// enumeration gives creation order and some lists rely on it.
const QString kOrderKey = QStringLiteral("_value_order");

// The parts of a parsed path; valid is false when the path had fewer than an organisation and an
// application.
struct KeyPath {
    QString org, app;
    QStringList groups;
    bool valid = false;
};

// Registry key names ignore case; the files behind QSettings may not. Use the
// spelling already on disk when there is one.
void resolveSpelling(QString &org, QString &app) {
    if (velmar::kWindows)
        return; // the registry ignores case itself
    // Only used for the file name it would use; on Linux that is typically a file named after the
    // application inside a folder named after the organisation.
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, org, app);
    const QFileInfo file(probe.fileName());
    QDir base = file.dir();
    if (!base.cdUp())
        return;
    // A folder "Org" already on disk wins over "org" as asked, so both spellings reach the same
    // file.
    for (const QString &d : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (d.compare(org, Qt::CaseInsensitive) == 0) {
            org = d;
            break;
        }
    const QString suffix = QLatin1Char('.') + file.suffix();
    const QDir orgDir(base.filePath(org));
    for (const QString &f : orgDir.entryList(QDir::Files))
        if (f.compare(app + suffix, Qt::CaseInsensitive) == 0) {
            app = f.left(f.size() - suffix.size());
            break;
        }
}

KeyPath parsePath(const QString &path) {
    KeyPath k;
    // Either slash separates; "Software/Org\App\\Ports" gives org "Org", app "App" and groups
    // ["Ports"], the leading "Software" being dropped in any case.
    QStringList parts = QString(path)
                            .replace(QLatin1Char('/'), QLatin1Char('\\'))
                            .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = p.trimmed();
    parts.removeAll(QString());
    if (!parts.isEmpty() &&
        parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.size() < 2)
        return k;
    k.org = parts.takeFirst();
    k.app = parts.takeFirst();
    resolveSpelling(k.org, k.app);
    k.groups = parts;
    k.valid = true;
    return k;
}

// Finds a child group of the settings' current group without regard to case.
QString matchGroup(QSettings &s, const QString &name) {
    const QStringList groups = s.childGroups();
    for (const QString &g : groups)
        if (g.compare(name, Qt::CaseInsensitive) == 0)
            return g;
    // Empty when the current group has no such child.
    return QString();
}
} // namespace

struct TRegistry::Impl {
    std::unique_ptr<QSettings> settings;
    QString path;
    KeyPath key;

    // The stored spelling of a value name, or "" when the key holds no such value.
    QString match(const QString &name) const {
        if (!settings)
            return QString();
        // An exact name is tried first; the case-insensitive scan runs only when it misses.
        if (settings->contains(name))
            return name;
        const QStringList keys = settings->childKeys();
        for (const QString &k : keys)
            if (k.compare(name, Qt::CaseInsensitive) == 0 && k != kOrderKey)
                return k;
        return QString();
    }
    // Needs settings to be set; every caller checks that first, directly or through match.
    QStringList order() const { return settings->value(kOrderKey).toStringList(); }
};

TRegistry::TRegistry() : d(std::make_unique<Impl>()) {}
TRegistry::~TRegistry() {
    CloseKey();
}

// Walks the groups of a path; with create, missing groups are made (and kept
// alive by the order value, since empty groups are not stored).
static bool enterGroups(QSettings &s, const QStringList &groups, bool create) {
    for (const QString &g : groups) {
        QString actual = matchGroup(s, g);
        if (actual.isEmpty()) {
            if (!create)
                return false;
            actual = g;
        }
        // beginGroup calls are never closed, so the QSettings object stays inside the key for all
        // later reads and writes.
        s.beginGroup(actual);
    }
    // A new group holds no values yet and would not be stored, so the empty order list makes it
    // exist.
    if (create && !s.contains(kOrderKey))
        s.setValue(kOrderKey, QStringList());
    return true;
}

bool TRegistry::OpenKey(const QString &keyPath, bool canCreate) {
    // Closing first means a failed open leaves this object closed, not at the old key.
    CloseKey();
    KeyPath k = parsePath(keyPath);
    if (!k.valid)
        return false;
    auto s =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, k.org, k.app);
    // Without canCreate, an application with no stored keys counts as missing.
    if (!canCreate && k.groups.isEmpty() && s->allKeys().isEmpty())
        return false;
    if (!enterGroups(*s, k.groups, canCreate))
        return false;
    d->settings = std::move(s);
    d->path = keyPath;
    d->key = k;
    return true;
}

void TRegistry::CloseKey() {
    if (d->settings)
        d->settings->sync();
    d->settings.reset();
    d->path.clear();
}

bool TRegistry::IsOpen() const {
    return d->settings != nullptr;
}
QString TRegistry::CurrentPath() const {
    return d->path;
}

bool TRegistry::KeyExists(const QString &keyPath) const {
    KeyPath k = parsePath(keyPath);
    if (!k.valid)
        return false;
    // A separate QSettings object, so checking a key does not disturb the one that is open.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, k.org, k.app);
    if (k.groups.isEmpty())
        return !s.allKeys().isEmpty();
    return enterGroups(s, k.groups, false);
}

bool TRegistry::DeleteKey(const QString &keyPath) {
    KeyPath k = parsePath(keyPath);
    if (!k.valid)
        return false;
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, k.org, k.app);
    if (k.groups.isEmpty()) {
        // A path with no groups deletes every setting of the application.
        s.clear();
        s.sync();
        return true;
    }
    const QString last = k.groups.takeLast();
    if (!enterGroups(s, k.groups, false))
        return false;
    // The group removed is the one stored under whatever case it has, found inside its parent.
    const QString actual = matchGroup(s, last);
    if (actual.isEmpty())
        return false;
    s.remove(actual);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool TRegistry::ValueExists(const QString &name) const {
    return !d->match(name).isEmpty();
}

TReadResult TRegistry::ReadBool(const QString &name, bool &out) const {
    const QString k = d->match(name);
    if (k.isEmpty())
        return TReadResult::Missing;
    const QString v = d->settings->value(k).toString().trimmed();
    // "true" or "false" in any case first, then any integer: " 2 " reads as true, "0" as false,
    // "yes" as Unreadable. out is left untouched unless the result is Ok.
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        out = true;
        return TReadResult::Ok;
    }
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = false;
        return TReadResult::Ok;
    }
    bool ok = false;
    const int i = v.toInt(&ok);
    if (!ok)
        return TReadResult::Unreadable;
    out = i != 0;
    return TReadResult::Ok;
}

TReadResult TRegistry::ReadInteger(const QString &name, int &out) const {
    const QString k = d->match(name);
    if (k.isEmpty())
        return TReadResult::Missing;
    const QString v = d->settings->value(k).toString().trimmed();
    bool ok = false;
    // An integer wins; only then are "true" and "false" accepted as 1 and 0.
    const int i = v.toInt(&ok);
    if (ok) {
        out = i;
        return TReadResult::Ok;
    }
    // A boolean is an integer in the registry.
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        return TReadResult::Ok;
    }
    return TReadResult::Unreadable;
}

TReadResult TRegistry::ReadString(const QString &name, QString &out) const {
    const QString k = d->match(name);
    if (k.isEmpty())
        return TReadResult::Missing;
    const QVariant v = d->settings->value(k);
    // Missing and Unreadable both leave out as it was.
    if (!v.canConvert<QString>())
        return TReadResult::Unreadable;
    out = v.toString();
    return TReadResult::Ok;
}

bool TRegistry::ReadBoolDef(const QString &name, bool def) const {
    bool v = def;
    return ReadBool(name, v) == TReadResult::Ok ? v : def;
}
int TRegistry::ReadIntegerDef(const QString &name, int def) const {
    int v = def;
    return ReadInteger(name, v) == TReadResult::Ok ? v : def;
}
QString TRegistry::ReadStringDef(const QString &name, const QString &def) const {
    QString v;
    return ReadString(name, v) == TReadResult::Ok ? v : def;
}

static bool writeValue(TRegistry::Impl &d, const QString &name, const QVariant &value) {
    if (!d.settings || name.isEmpty() || name == kOrderKey)
        return false;
    // An existing value keeps its stored spelling: writing "baud" over a stored "Baud" changes
    // "Baud", and the order list is left as it is.
    QString k = d.match(name);
    if (k.isEmpty()) {
        k = name;
        // A name new to this key goes to the end of the order list.
        QStringList order = d.order();
        order.append(k);
        d.settings->setValue(kOrderKey, order);
    }
    d.settings->setValue(k, value);
    return true;
}

bool TRegistry::WriteBool(const QString &name, bool value) {
    return writeValue(*d, name, value);
}
bool TRegistry::WriteInteger(const QString &name, int value) {
    return writeValue(*d, name, value);
}
bool TRegistry::WriteString(const QString &name, const QString &value) {
    return writeValue(*d, name, value);
}

bool TRegistry::DeleteValue(const QString &name) {
    const QString k = d->match(name);
    if (k.isEmpty())
        return false;
    d->settings->remove(k);
    // The name also leaves the order list, so writing it again later puts it at the end.
    QStringList order = d->order();
    order.removeAll(k);
    d->settings->setValue(kOrderKey, order);
    return true;
}

QStringList TRegistry::GetValueNames() const {
    QStringList out;
    if (!d->settings)
        return out;
    QStringList keys = d->settings->childKeys();
    keys.removeAll(kOrderKey);
    // Names from the order list come first, in the order they were first written; names present
    // only in the list, but not as values, are skipped.
    for (const QString &k : d->order())
        if (keys.contains(k)) {
            out << k;
            keys.removeAll(k);
        }
    // E.g. order [B, A] with values A, B and C gives B, A, C.
    keys.sort(Qt::CaseInsensitive);
    out << keys; // values stored by other means keep a stable order
    return out;
}

QStringList TRegistry::GetKeyNames() const {
    // Child groups come back as QSettings lists them; no order list is kept for keys.
    return d->settings ? d->settings->childGroups() : QStringList();
}

void TRegistry::Sync() {
    if (d->settings)
        d->settings->sync();
}

} // namespace velmar
