#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "run_store.h"

struct sqlite3;

// The embedded store: one SQLite file in the data folder, in WAL mode, every
// submission an immediate transaction committed with a full sync, so an
// accepted run survives the process being killed at any moment. The daily
// secret lives beside it in a file of its own.
class SqliteRunStore : public RunStore {
public:
    // Opens (or creates) DATA/wyrmbore.sqlite and DATA/secret; the folder
    // must exist. Throws StoreError when the database cannot be opened.
    explicit SqliteRunStore(const std::string& dataFolder);
    ~SqliteRunStore() override;

    SqliteRunStore(const SqliteRunStore&) = delete;
    SqliteRunStore& operator=(const SqliteRunStore&) = delete;

    Submission submit(const NewRun& run) override;
    std::vector<StoredRun> top(const std::string& day, unsigned limit) override;
    std::optional<std::vector<uint8_t>> record(int64_t id) override;
    std::vector<uint8_t> daySecret() override;

private:
    class Lease;

    sqlite3* open() const;
    uint32_t rankOf(sqlite3* db, const std::string& day, const StoredRun& entry) const;

    std::string databasePath;
    std::string secretPath;
    std::mutex poolMutex;
    std::vector<sqlite3*> idle;
    // Writers in this process take turns here rather than spinning on
    // SQLite's busy handler; other processes on the same file still wait
    // through the busy timeout.
    std::mutex writeMutex;
};
