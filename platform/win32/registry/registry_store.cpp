// The registry's SQLite storage: connection per process (re-opened after a
// fork or a change of database), the schema, one transaction per call, and
// the key and value operations. Names are folded in C++ and bound as
// parameters; no text from a caller is ever part of a statement.
#include "platform/win32/registry/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/kernel/clock/clock.h"

namespace win32::registry_store {
namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyStepMs = 5;
// A transaction that still meets a busy database after the timeout is tried
// again this many times before the call fails.
constexpr int kBusyRetries = 5;
constexpr mode_t kDatabaseFileMode = 0600;
constexpr const char* kMachineRootVariable = "TAMSO_MACHINE_ROOT";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_key("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS reg_value("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));"
    "INSERT OR IGNORE INTO reg_key(id, parent, name, folded) VALUES"
    "  (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    "  (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');";

// Marks a failed SQLite step inside a transaction body.
constexpr LONG kBusy = -1;

// SQLite's busy handler. A busy database is held by another process, so the
// wait is for something outside the platform. On real time it sleeps on the
// one clock. On virtual time it sleeps in real time and holds virtual time
// where it is: the registry call takes no virtual time, so a run stays the
// same from its seed whatever other processes do. Gives up after
// kBusyTimeoutMs of waiting.
int WaitWhileBusy(void*, int attempts) {
  if (attempts >= kBusyTimeoutMs / kBusyStepMs) return 0;
  kernel::Clock& clock = kernel::Clock::Get();
  if (clock.Mode() == kernel::ClockMode::Real) {
    clock.SleepFor(static_cast<kernel::Clock::Time>(kBusyStepMs) * kernel::Clock::kMillisecond);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
  }
  return 1;
}

LONG FromSqlite(int rc) {
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return kBusy;
  return ERROR_REGISTRY_IO_FAILED;
}

// A prepared statement with its parameters bound in order.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, ++index_, v);
    return *this;
  }
  Statement& Bind(std::string_view text) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text(stmt_, ++index_, text.empty() ? "" : text.data(),
                              static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(std::span<const BYTE> data) {
    // A zero-length blob must still be a blob, not NULL.
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_blob(stmt_, ++index_, data.empty() ? static_cast<const void*>("") : data.data(),
                              static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (rc_ != SQLITE_OK) return rc_;
    return sqlite3_step(stmt_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  std::vector<BYTE> Blob(int column) const {
    auto p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
  int index_ = 0;
};

// Runs one statement that returns no rows: ERROR_SUCCESS or the failure.
LONG Execute(Statement& s) {
  int rc = s.Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : FromSqlite(rc);
}

struct Connection {
  std::mutex Lock;
  std::string ExplicitPath;  // set by SetDatabasePath; empty: environment
  sqlite3* Db = nullptr;
  std::string OpenPath;      // the path Db was opened on
  pid_t Owner = 0;           // the process that opened Db
};

Connection& TheConnection() {
  static Connection* c = new Connection;  // lives until exit; no destruction order issues
  return *c;
}

std::string ChosenPath(const Connection& c) {
  if (!c.ExplicitPath.empty()) return c.ExplicitPath;
  const char* root = std::getenv(kMachineRootVariable);
  if (root == nullptr || *root == '\0') return {};
  return std::string(root) + "/" + kDatabaseFileName;
}

// Creates the database file owner-only before SQLite opens it; SQLite gives
// its -wal and -shm files the database file's mode.
bool PrepareFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kDatabaseFileMode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void Report(const std::string& path, const char* what) {
  std::fprintf(stderr, "registry: %s: %s\n", path.c_str(), what);
}

// Caller holds c.Lock. Null when no database can be used.
sqlite3* Database(Connection& c) {
  std::string path = ChosenPath(c);
  pid_t self = ::getpid();
  if (c.Db != nullptr && c.OpenPath == path && c.Owner == self) return c.Db;
  if (c.Db != nullptr) {
    // A connection inherited across fork() must not be used or closed by the
    // child; it is left behind. One of this process is closed.
    if (c.Owner == self) sqlite3_close_v2(c.Db);
    c.Db = nullptr;
  }
  if (path.empty()) {
    Report("(none)", "no registry database configured (TAMSO_MACHINE_ROOT)");
    return nullptr;
  }
  if (!PrepareFile(path)) {
    Report(path, std::strerror(errno));
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_handler(db, WaitWhileBusy, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
      rc = sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr,
                        nullptr) == SQLITE_OK ? rc : SQLITE_ERROR;
    }
  }
  if (rc != SQLITE_OK) {
    Report(path, db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close_v2(db);
    return nullptr;
  }
  c.Db = db;
  c.OpenPath = path;
  c.Owner = self;
  return db;
}

// One call, one transaction: the body runs inside BEGIN (reads) or BEGIN
// IMMEDIATE (writes) and its result decides COMMIT or ROLLBACK. A body that
// meets a busy database is run again from the start.
template <class Body>
LONG Transact(bool write, Body body) {
  Connection& c = TheConnection();
  std::lock_guard<std::mutex> guard(c.Lock);
  sqlite3* db = Database(c);
  if (db == nullptr) return ERROR_REGISTRY_IO_FAILED;
  for (int attempt = 0; attempt <= kBusyRetries; ++attempt) {
    int rc = sqlite3_exec(db, write ? "BEGIN IMMEDIATE;" : "BEGIN;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      if (FromSqlite(rc) == kBusy) continue;
      return ERROR_REGISTRY_IO_FAILED;
    }
    LONG result = body(db);
    if (result == kBusy) {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      continue;
    }
    if (result != ERROR_SUCCESS && write) {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return result;
    }
    rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return result;
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (FromSqlite(rc) != kBusy) return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_REGISTRY_IO_FAILED;
}

LONG Exists(sqlite3* db, KeyId key) {
  Statement s(db, "SELECT 1 FROM reg_key WHERE id = ?;");
  s.Bind(key);
  int rc = s.Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : FromSqlite(rc);
}

// The child of `parent` named `name` (any case): ERROR_SUCCESS with its id,
// ERROR_FILE_NOT_FOUND, or a failure.
LONG Child(sqlite3* db, KeyId parent, std::string_view name, KeyId& out) {
  Statement s(db, "SELECT id FROM reg_key WHERE parent = ? AND folded = ?;");
  s.Bind(parent).Bind(FoldName(name));
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    out = s.Int(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
}

LONG Walk(sqlite3* db, KeyId base, KeyPath path, KeyId& out) {
  LONG r = Exists(db, base);
  if (r != ERROR_SUCCESS) return r;
  KeyId at = base;
  for (const std::string& name : path) {
    r = Child(db, at, name, at);
    if (r != ERROR_SUCCESS) return r;
  }
  out = at;
  return ERROR_SUCCESS;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& ch : folded)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return folded;
}

void SetDatabasePath(const std::string& path) {
  Connection& c = TheConnection();
  std::lock_guard<std::mutex> guard(c.Lock);
  c.ExplicitPath = path;
}

std::string DatabasePath() {
  Connection& c = TheConnection();
  std::lock_guard<std::mutex> guard(c.Lock);
  return ChosenPath(c);
}

LONG OpenKey(KeyId base, KeyPath path, KeyId& out) {
  return Transact(false, [&](sqlite3* db) { return Walk(db, base, path, out); });
}

LONG CreateKey(KeyId base, KeyPath path, KeyId& out, bool& created) {
  return Transact(true, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, base);
    if (r != ERROR_SUCCESS) return r;
    KeyId at = base;
    created = false;
    for (const std::string& name : path) {
      r = Child(db, at, name, at);
      if (r == ERROR_FILE_NOT_FOUND) {
        Statement insert(db, "INSERT INTO reg_key(parent, name, folded) VALUES(?, ?, ?);");
        insert.Bind(at).Bind(name).Bind(FoldName(name));
        r = Execute(insert);
        if (r != ERROR_SUCCESS) return r;
        at = sqlite3_last_insert_rowid(db);
        created = true;
      } else if (r != ERROR_SUCCESS) {
        return r;
      } else {
        created = false;
      }
    }
    out = at;
    return ERROR_SUCCESS;
  });
}

LONG DeleteKey(KeyId base, KeyPath path) {
  return Transact(true, [&](sqlite3* db) -> LONG {
    KeyId key = 0;
    LONG r = Walk(db, base, path, key);
    if (r != ERROR_SUCCESS) return r;
    if (key == kLocalMachineKey || key == kCurrentUserKey) return ERROR_ACCESS_DENIED;
    Statement children(db, "SELECT 1 FROM reg_key WHERE parent = ? LIMIT 1;");
    children.Bind(key);
    int rc = children.Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    Statement values(db, "DELETE FROM reg_value WHERE key = ?;");
    values.Bind(key);
    if ((r = Execute(values)) != ERROR_SUCCESS) return r;
    Statement self(db, "DELETE FROM reg_key WHERE id = ?;");
    self.Bind(key);
    return Execute(self);
  });
}

LONG KeyExists(KeyId key) {
  return Transact(false, [&](sqlite3* db) { return Exists(db, key); });
}

LONG QueryValue(KeyId key, std::string_view name, Value& out) {
  return Transact(false, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, key);
    if (r != ERROR_SUCCESS) return r;
    Statement s(db, "SELECT type, data FROM reg_value WHERE key = ? AND folded = ?;");
    s.Bind(key).Bind(FoldName(name));
    int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    out.Type = static_cast<DWORD>(s.Int(0));
    out.Data = s.Blob(1);
    return ERROR_SUCCESS;
  });
}

LONG SetValue(KeyId key, std::string_view name, DWORD type, std::span<const BYTE> data) {
  return Transact(true, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, key);
    if (r != ERROR_SUCCESS) return r;
    // An existing value keeps its name's case and its place in the order.
    Statement s(db,
                "INSERT INTO reg_value(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data;");
    s.Bind(key).Bind(name).Bind(FoldName(name)).Bind(static_cast<int64_t>(type)).BindBlob(data);
    return Execute(s);
  });
}

LONG DeleteValue(KeyId key, std::string_view name) {
  return Transact(true, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, key);
    if (r != ERROR_SUCCESS) return r;
    Statement s(db, "DELETE FROM reg_value WHERE key = ? AND folded = ?;");
    s.Bind(key).Bind(FoldName(name));
    if ((r = Execute(s)) != ERROR_SUCCESS) return r;
    return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG EnumKey(KeyId key, DWORD index, std::string& name) {
  return Transact(false, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, key);
    if (r != ERROR_SUCCESS) return r;
    Statement s(db, "SELECT name FROM reg_key WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?;");
    s.Bind(key).Bind(static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    name = s.Text(0);
    return ERROR_SUCCESS;
  });
}

LONG EnumValue(KeyId key, DWORD index, std::string& name, Value& value) {
  return Transact(false, [&](sqlite3* db) -> LONG {
    LONG r = Exists(db, key);
    if (r != ERROR_SUCCESS) return r;
    Statement s(db,
                "SELECT name, type, data FROM reg_value WHERE key = ? ORDER BY seq LIMIT 1 OFFSET ?;");
    s.Bind(key).Bind(static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    name = s.Text(0);
    value.Type = static_cast<DWORD>(s.Int(1));
    value.Data = s.Blob(2);
    return ERROR_SUCCESS;
  });
}

}  // namespace win32::registry_store
