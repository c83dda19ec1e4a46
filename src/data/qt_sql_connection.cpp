#include "data/qt_sql_connection.h"

#include "data/sql_values.h"

#include <langinfo.h>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <clocale>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/convert.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"

namespace talven {
namespace {

std::string ToGbk(const QString& s) {
  QByteArray utf8 = s.toUtf8();
  return Utf8ToGbk(Utf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

QString FromGbk(std::string_view s) { return QString::fromStdString(GbkToUtf8(s).str()); }

// How long a statement waits for a lock another program holds, on both
// routes: the SQLite route's busy timeout is as long, and the ODBC route
// sets it on every statement (and on the SQLite ODBC driver's connection,
// which takes no statement timeout).
constexpr int kLockWaitSeconds = 5;
const char* const kLockedMessage = kDatabaseLockedMessage;

// "database is locked", whichever route and driver said it: a lock wait
// that ran out is the same fault for the user.
bool IsLockTimeout(const QSqlError& error) {
  const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
  return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("HYT00")) || error.nativeErrorCode().contains(QLatin1String("HYT00")) ||
         text.contains(QLatin1String("timeout expired"), Qt::CaseInsensitive);
}

const char* const kDamagedMessage = kDatabaseDamagedMessage;

// SQLite's words for a file whose pages do not hold together.
bool IsDamage(const QString& text) {
  return text.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive);
}

std::string MessageOf(const QSqlError& error) {
  if (IsLockTimeout(error)) return kLockedMessage;
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.driverText().trimmed();
  if (text.isEmpty()) text = QStringLiteral("Database error");
  if (IsDamage(text)) return kDamagedMessage + (" (" + ToGbk(text) + ")");
  return ToGbk(text);
}

// The kind of a column from the ODBC SQL type the driver reports.
std::optional<FieldKind> KindOfOdbcType(int sqlType) {
  switch (sqlType) {
    case 1: case 12: case -1: return FieldKind::String;             // CHAR, VARCHAR, LONGVARCHAR
    case -8: case -9: case -10: return FieldKind::WideString;       // WCHAR, WVARCHAR, WLONGVARCHAR
    case 4: case 5: case -6: case -5: return FieldKind::Integer;    // INTEGER, SMALLINT, TINYINT, BIGINT
    case 2: case 3: case 6: case 7: case 8: return FieldKind::Float;  // NUMERIC, DECIMAL, FLOAT, REAL, DOUBLE
    case -7: return FieldKind::Boolean;                             // BIT
    case 9: case 10: case 11: case 91: case 92: case 93: return FieldKind::DateTime;
    case -2: case -3: case -4: return FieldKind::Other;             // binary
    default: return std::nullopt;
  }
}

// The kind of the values Qt reports for a column (for SQLite without a
// declared type: the storage class of the first row).
FieldKind KindOfQtType(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: return FieldKind::Integer;
    case QMetaType::Double: case QMetaType::Float: return FieldKind::Float;
    case QMetaType::Bool: return FieldKind::Boolean;
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime: return FieldKind::DateTime;
    case QMetaType::QByteArray: return FieldKind::Other;
    default: return FieldKind::String;
  }
}

TDateTime FromQt(const QDate& date, const QTime& time) {
  TDateTime d = date.isValid() ? static_cast<double>(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay()) : 0;
  TDateTime t = time.isValid() ? time.msecsSinceStartOfDay() / kMSecsPerDay : 0;
  return ComposeDateTime(d, t);
}

Variant FromQt(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString: return Variant(ToGbk(v.toString()));
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
      return Variant(static_cast<std::int64_t>(v.toLongLong()));
    case QMetaType::Double: case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::QDate: return Variant::FromDateTime(FromQt(v.toDate(), QTime()));
    case QMetaType::QTime: return Variant::FromDateTime(FromQt(QDate(), v.toTime()));
    case QMetaType::QDateTime: {
      QDateTime dt = v.toDateTime();
      return Variant::FromDateTime(FromQt(dt.date(), dt.time()));
    }
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      return Variant(std::string(b.constData(), static_cast<std::size_t>(b.size())));
    }
    default: return Variant(ToGbk(v.toString()));
  }
}

QVariant ToQt(const Variant& v) {
  switch (v.type()) {
    case VarType::Unassigned:
    case VarType::Null: return QVariant();
    case VarType::Boolean: return QVariant(v.boolValue());
    case VarType::Integer: return QVariant(static_cast<qlonglong>(v.intValue()));
    case VarType::Float: return QVariant(v.floatValue());
    // As SQLite keeps date-times in text, and SQL Server reads them.
    case VarType::DateTime: return QVariant(QString::fromStdString(FormatDateTime("yyyy-mm-dd hh:nn:ss", v.floatValue())));
    case VarType::Text: return QVariant(FromGbk(v.textValue()));
  }
  return QVariant();
}

// unixODBC hands the wide texts that Qt passes to a driver with only 8-bit
// entry points (Debian's SQLite driver is one) in the encoding of the C
// library's character-type locale. Under the "C" locale every non-ASCII
// character, a Chinese column name among them, would arrive as "?"; so the
// ODBC route makes sure that locale is a UTF-8 one.
void EnsureUtf8CharacterLocale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0)) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
}

class QtSqlConnection final : public HostConnection {
 public:
  explicit QtSqlConnection(SqlDialect dialect) : HostConnection(dialect) {}
  ~QtSqlConnection() override { CloseDatabase(); }

  void OpenDatabase(std::string_view target) {
    static std::atomic<int> serial{0};
    const QString driver = QStringLiteral("QODBC");
    if (!QSqlDatabase::isDriverAvailable(driver))
      throw Error("The Qt SQL driver " + driver.toStdString() + " is not installed");
    EnsureUtf8CharacterLocale();
    // The SQLite ODBC driver's connections are SQLite connections of this
    // process too.
    SetUpSqliteConnections();
    name_ = QStringLiteral("talven-host-%1").arg(++serial);
    db_ = QSqlDatabase::addDatabase(driver, name_);
    QString name = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    // The SQLite ODBC driver waits for a lock as long as its connection's
    // "Timeout" says (100 s by default): given none, it gets the SQLite
    // route's wait. Named in the text, or found out once connected (a DSN).
    static const QRegularExpression sqliteDriver(QStringLiteral("driver\\s*=[^;]*sqlite"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const bool timeoutGiven = name.contains(QLatin1String("timeout="), Qt::CaseInsensitive);
    if (!timeoutGiven && name.contains(sqliteDriver)) name = WithLockTimeout(name);
    db_.setDatabaseName(name);
    if (!db_.open()) {
      std::string message = MessageOf(db_.lastError());
      CloseDatabase();
      throw Error(message);
    }
    if (!timeoutGiven && !name.contains(sqliteDriver) &&
        OdbcDriverName().contains(QLatin1String("sqlite"), Qt::CaseInsensitive)) {
      db_.close();
      db_.setDatabaseName(WithLockTimeout(name));
      if (!db_.open()) {
        std::string message = MessageOf(db_.lastError());
        CloseDatabase();
        throw Error(message);
      }
    }
  }

  std::string Route() const override { return "odbc"; }
  bool Connected() const override { return db_.isValid() && db_.isOpen(); }
  void Close() override { CloseDatabase(); }

 protected:
  QueryResult Execute(std::string_view sql, const std::vector<Variant>& params) override {
    if (!Connected()) throw Error("The host connection is closed");
    QueryResult result;
    // A text runs through the query prepared for it the first time; later
    // runs only bind their values again.
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
      if (prepared_.size() >= kPreparedKept) {
        // The one used longest ago goes: the candidate query, run for every
        // room, stays among the rooms' own texts.
        auto oldest = prepared_.begin();
        for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
          if (it->second.used < oldest->second.used) oldest = it;
        prepared_.erase(oldest);
      }
      auto q = std::make_unique<QSqlQuery>(db_);
      q->setForwardOnly(true);
      q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
      if (!q->prepare(FromGbk(sql))) throw Error(MessageOf(q->lastError()));
      SetQueryTimeout(*q);
      found = prepared_.emplace(std::string(sql), Prepared{std::move(q), 0}).first;
    }
    found->second.used = ++uses_;
    QSqlQuery& q = *found->second.query;
    for (std::size_t i = 0; i < params.size(); ++i) q.bindValue(static_cast<int>(i), ToQt(params[i]));
    try {
      if (!q.exec()) throw Error(MessageOf(q.lastError()));
      if (q.isSelect()) {
        Fetch(q, result);
        if (q.lastError().isValid()) throw Error(MessageOf(q.lastError()));
      }
    } catch (...) {
      prepared_.erase(found);
      throw;
    }
    // Every statement is finished after its run, as some ODBC drivers
    // complain at disconnecting otherwise.
    q.finish();
    return result;
  }

 private:
  void Fetch(QSqlQuery& q, QueryResult& result) {
    const QSqlRecord record = q.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c) {
      const QSqlField field = record.field(c);
      const std::optional<FieldKind> kind = KindOfOdbcType(field.typeID());
      // Some ODBC drivers give the length of a name in bytes, and Qt takes
      // that many wide characters: the name ends at the first NUL.
      QString name = field.name();
      const qsizetype nul = name.indexOf(QChar(u'\0'));
      if (nul >= 0) name.truncate(nul);
      result.fields.push_back({ToGbk(name), kind.value_or(KindOfQtType(field.metaType()))});
    }
    while (q.next())
      for (int c = 0; c < columns; ++c)
        result.cells.push_back(q.isNull(c) ? Variant::Null() : Coerce(FromQt(q.value(c)), result.fields[c].kind));
  }

  // The driver waits its timeout twice for a statement on a locked file
  // (measured: 10 s for 5000), so it gets half.
  static QString WithLockTimeout(QString connection) {
    if (!connection.endsWith(QLatin1Char(';'))) connection += QLatin1Char(';');
    return connection + QStringLiteral("Timeout=%1;").arg(kLockWaitSeconds * 1000 / 2);
  }

  QString OdbcDriverName() const {
    const QVariant handle = db_.driver()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return {};
    SQLHANDLE dbc = *static_cast<const SQLHANDLE*>(handle.constData());
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_NAME, name, sizeof name, &length))) return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(name));
  }

  // A lock held elsewhere fails the statement after kLockWaitSeconds
  // instead of waiting for the server's pleasure.
  static void SetQueryTimeout(QSqlQuery& q) {
    const QVariant handle = q.result()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return;
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kLockWaitSeconds)), 0);
  }

  void CloseDatabase() {
    prepared_.clear();
    if (name_.isEmpty()) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
  }

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Queries prepared on this connection, by their text; a handful at most
  // are in use at a time.
  static constexpr std::size_t kPreparedKept = 32;
  struct Prepared {
    std::unique_ptr<QSqlQuery> query;
    std::uint64_t used = 0;  // when it last ran
  };

  QString name_;
  QSqlDatabase db_;
  std::uint64_t uses_ = 0;
  std::unordered_map<std::string, Prepared, TextHash, std::equal_to<>> prepared_;
};

}  // namespace

std::unique_ptr<HostConnection> OpenQtSqlConnection(std::string_view connectionString, SqlDialect dialect) {
  auto connection = std::make_unique<QtSqlConnection>(dialect);
  connection->OpenDatabase(connectionString);
  return connection;
}

void InstallOdbcRoute() { OdbcRoute() = &OpenQtSqlConnection; }

}  // namespace talven
