// Searching every entry: the search list read in slices of row ids, each slice on a thread of its
// own with its own read-only connection, and the lower-cased texts kept between searches.
//
// The result is the search list's: every "activity" and "manual" entry that reads, newest start
// first (equal starts: the later row first, as the start index walked backwards gives them),
// kept when its lower-cased title or else its lower-cased app name holds the needle.
#include <algorithm>
#include <iterator>
#include <system_error>
#include <thread>

#include "db/cipher.h"
#include "db/entries.h"
#include "db/range_read.h"
#include "db/statement.h"
#include "text/text.h"

namespace qm::db {
namespace {

constexpr std::string_view kSearchSlice =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    " WHERE kind IN ('activity','manual') AND id >= ?1 AND id <= ?2";
constexpr std::string_view kById =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk WHERE id=?1";

// Below this many row ids one thread reads them all on the caller's connection.
constexpr int64_t kIdsPerThread = 16384;
constexpr unsigned kMostThreads = 4;

std::size_t print_of(std::string_view stored) { return std::hash<std::string_view>{}(stored) ^ stored.size(); }

using Row = SearchMemo::Row;

bool newer(const Row& a, const Row& b) { return a.start != b.start ? a.start > b.start : a.id > b.id; }

struct Slice {
    int64_t first = 0;
    int64_t last = -1;
    std::vector<Row> rows;  // by id
    bool read = false;
};

// Reads the slice's rows, taking each row's texts from earlier (by id) when its stored values are
// the ones read then, and decrypting the others. Rows of earlier are moved from.
void read_slice(Db& db, Slice& slice, std::vector<Row>& earlier) {
    auto statement = prepare(db, kSearchSlice, {slice.first, slice.last});
    if (!statement) return;
    auto old = std::lower_bound(earlier.begin(), earlier.end(), slice.first,
                                [](const Row& row, int64_t id) { return row.id < id; });
    const auto old_end = std::upper_bound(old, earlier.end(), slice.last,
                                          [](int64_t id, const Row& row) { return id < row.id; });
    slice.rows.reserve(static_cast<std::size_t>(old_end - old) + 64);
    for_each_row(*statement, [&](sqlite3_stmt* raw) {
        const auto stored = read_stored_chunk(raw);
        if (!stored) return;
        Row row{stored->id, stored->start, print_of(stored->app), print_of(stored->title), {}, {}};
        while (old != earlier.end() && old->id < row.id) ++old;
        const bool known = old != earlier.end() && old->id == row.id;
        if (known && old->title_print == row.title_print) {
            row.title_lower = std::move(old->title_lower);
        } else {
            row.title_lower = text::to_lower(decrypt_text(db, stored->title));
        }
        if (known && old->app_print == row.app_print) {
            row.app_lower = std::move(old->app_lower);
        } else {
            row.app_lower = text::to_lower(decrypt_text(db, stored->app));
        }
        slice.rows.push_back(std::move(row));
    });
    slice.read = true;
}

// Brings memo up to the store: every searched entry with its lower-cased texts, and their order.
void refresh(Db& db, SearchMemo& memo) {
    const int64_t low = query_int(db, "SELECT MIN(id) FROM chunk", {}).value_or(0);
    const int64_t high = query_int(db, "SELECT MAX(id) FROM chunk", {}).value_or(-1);
    const std::string file = database_file(db);
    unsigned threads = 1;
    if (high >= low && !file.empty()) {
        const auto span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
        threads = static_cast<unsigned>(std::clamp<uint64_t>(span / kIdsPerThread + 1, 1, kMostThreads));
        threads = std::min(threads, std::max(1u, std::thread::hardware_concurrency()));
    }
    std::vector<Slice> slices(threads);
    if (high >= low) {
        // In unsigned arithmetic, so ids at the ends of the 64-bit range do not overflow.
        const uint64_t step = (static_cast<uint64_t>(high) - static_cast<uint64_t>(low)) / threads;
        for (unsigned i = 0; i < threads; ++i) {
            slices[i].first = static_cast<int64_t>(static_cast<uint64_t>(low) + step * i);
            slices[i].last = i + 1 == threads ? high : static_cast<int64_t>(static_cast<uint64_t>(low) + step * (i + 1) - 1);
        }
    }
    std::vector<Row>& earlier = memo.rows;
    if (threads == 1) {
        read_slice(db, slices[0], earlier);
    } else {
        // Each worker opens its own connection: a connection belongs to the thread that opened it.
        std::vector<std::thread> workers;
        const crypto::Key key = db.key;
        try {
            for (unsigned i = 1; i < threads; ++i) {
                workers.emplace_back([&, i] {
                    if (auto reader = open_reader(file, key)) read_slice(*reader, slices[i], earlier);
                });
            }
        } catch (const std::system_error&) {
            // No more threads: the slices left unread are read below.
        }
        if (auto reader = open_reader(file, key)) read_slice(*reader, slices[0], earlier);
        for (std::thread& worker : workers) worker.join();
        // A slice whose connection would not open is read here.
        for (Slice& slice : slices) {
            if (!slice.read) read_slice(db, slice, earlier);
        }
    }

    std::vector<Row> rows;
    std::size_t total = 0;
    for (const Slice& slice : slices) total += slice.rows.size();
    rows.reserve(total);
    for (Slice& slice : slices) std::move(slice.rows.begin(), slice.rows.end(), std::back_inserter(rows));
    memo.rows = std::move(rows);

    std::vector<uint32_t>& order = memo.newest_first;
    order.resize(memo.rows.size());
    // Rows are by id, and ids mostly grow with time: backwards they are nearly in order already.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(order.size() - 1 - i);
    const auto by_newest = [&](uint32_t a, uint32_t b) { return newer(memo.rows[a], memo.rows[b]); };
    if (!std::is_sorted(order.begin(), order.end(), by_newest)) std::sort(order.begin(), order.end(), by_newest);
}

bool matches(const Row& row, std::string_view needle) {
    return row.title_lower.find(needle) != std::string::npos || row.app_lower.find(needle) != std::string::npos;
}

// Positions (in the search list's order) of the first limit rows that hold the needle.
std::vector<uint32_t> first_matches(const SearchMemo& memo, std::string_view needle, std::size_t limit) {
    const std::vector<uint32_t>& order = memo.newest_first;
    const std::size_t parts = order.size() < 4 * static_cast<std::size_t>(kIdsPerThread) ? 1 : kMostThreads;
    std::vector<std::vector<uint32_t>> found(parts);
    const auto scan = [&](std::size_t part) {
        const std::size_t from = order.size() * part / parts;
        const std::size_t to = order.size() * (part + 1) / parts;
        for (std::size_t i = from; i < to && found[part].size() < limit; ++i) {
            if (matches(memo.rows[order[i]], needle)) found[part].push_back(order[i]);
        }
    };
    std::vector<std::thread> workers;
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) workers.emplace_back(scan, started);
    } catch (const std::system_error&) {
        // Fewer threads: the parts not started are scanned here.
    }
    scan(0);
    for (std::size_t part = started; part < parts; ++part) scan(part);
    for (std::thread& worker : workers) worker.join();
    std::vector<uint32_t> first;
    for (const auto& part : found) {
        for (uint32_t position : part) {
            if (first.size() == limit) return first;
            first.push_back(position);
        }
    }
    return first;
}

}  // namespace

std::vector<Chunk> search_entries(Db& db, std::string_view query, std::size_t limit, SearchMemo& memo,
                                  std::optional<int64_t> store_stamp) {
    std::vector<Chunk> found;
    if (text::is_blank(query) || limit == 0) return found;
    const auto key_print = crypto::sha256(db.key.data(), db.key.size());
    const std::string file = database_file(db);
    if (memo.key_print != key_print || memo.file != file) {
        memo = SearchMemo{};
        memo.key_print = key_print;
        memo.file = file;
    }
    if (!store_stamp || memo.stamp != store_stamp) {
        refresh(db, memo);
        memo.stamp = store_stamp;
    }
    const std::string needle = text::to_lower(query);
    const std::vector<uint32_t> hits = first_matches(memo, needle, limit);
    if (hits.empty()) return found;
    // The hits' texts as they are now, read by id; a hit changed meanwhile is checked again.
    auto statement = prepare(db, kById, {int64_t{0}});
    if (!statement) return found;
    for (uint32_t position : hits) {
        sqlite3_reset(statement->get());
        sqlite3_bind_int64(statement->get(), 1, memo.rows[position].id);
        if (sqlite3_step(statement->get()) != SQLITE_ROW) continue;
        const auto stored = read_stored_chunk(statement->get());
        if (!stored || (stored->kind != "activity" && stored->kind != "manual")) continue;
        Chunk chunk{stored->id, stored->start, stored->end, decrypt_text(db, stored->app),
                    decrypt_text(db, stored->title), std::string(stored->kind), stored->project, stored->task};
        if (text::to_lower(chunk.title).find(needle) == std::string::npos &&
            text::to_lower(chunk.app).find(needle) == std::string::npos)
            continue;
        found.push_back(std::move(chunk));
    }
    return found;
}

std::vector<Chunk> search_entries(Db& db, std::string_view query, std::size_t limit) {
    SearchMemo once;
    return search_entries(db, query, limit, once);
}

}  // namespace qm::db
