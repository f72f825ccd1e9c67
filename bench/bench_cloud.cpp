// orvex-cloud under load, on loopback: list and download requests from 200 concurrent
// connections (requests per second, median and 99th-percentile latency, the server's
// memory), logins with the real Argon2id cost, the same with PostgreSQL behind two server
// processes. Run by hand; the server is the orvex-cloud beside this program (or
// ORVEX_CLOUD_BIN). The PostgreSQL cases need ORVEX_TEST_POSTGRES_URL:
//
//   scripts/with-postgres.sh build/bin/bench_cloud

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../tests/support/cloud_server_process.h"
#include "bench_support.h"
#include "cloud/cloud_account.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

// 200 connections at once and 6000 requests per measured round, which is 30 requests per
// connection.
constexpr int kConnections = 200;
constexpr int kRequestsPerRound = 6000;

// ORVEX_CLOUD_BIN wins. Otherwise the server is looked up next to this program's executable
// through /proc/self/exe, which exists only on Linux.
std::string ServerBinary() {
    if (const char* path = std::getenv("ORVEX_CLOUD_BIN")) {
        return path;
    }
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvex-cloud").string();
}

// A server tuned for load: many threads and database connections, no rate limits.
class CServer : public test::CCloudServerProcess {
  public:
    CServer(const std::filesystem::path& data, std::vector<std::string> extra)
        : CCloudServerProcess(ServerBinary(), data, WithLoadSettings(std::move(extra))) {}

  private:
    // The load settings go in front, so the caller's options, such as --database, follow them on
    // the command line.
    static std::vector<std::string> WithLoadSettings(std::vector<std::string> extra) {
        extra.insert(extra.begin(),
                     {"--threads", "256", "--database-connections", "16", "--logins-per-minute",
                      "100000000", "--registrations-per-minute", "100000000"});
        return extra;
    }
};

// A curl write callback that drops the body. Returning the full size tells curl every byte was
// taken; a smaller value would make curl abort the transfer.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One run of RunRound: its wall time, its count of failed requests and one latency per finished
// request.
struct SRound {
    double seconds = 0;
    int failed = 0;
    std::vector<double> latencies;  // ms
};

// `total` GET requests over `connections` kept-alive connections, driven by one curl multi
// handle; each connection takes the next URL of `urls` in turn.
SRound RunRound(const std::vector<std::string>& urls, const std::string& token, int connections,
                int total) {
    SRound round;
    round.latencies.reserve(total);
    CURLM* multi = curl_multi_init();
    // One connection's easy handle, the time its current request went out, and its header list.
    // The vector is sized once, so the slot pointers stored as CURLOPT_PRIVATE stay valid.
    struct SSlot {
        CURL* easy = nullptr;
        Clock::time_point started;
        curl_slist* headers = nullptr;
    };
    std::vector<SSlot> slots(connections);
    int issued = 0;
    // Hands out URLs in turn across all issues: with two URLs, requests 0, 2 and 4 go to the first
    // and 1, 3 and 5 to the second.
    auto issue = [&](SSlot& slot) {
        curl_easy_setopt(slot.easy, CURLOPT_URL, urls[issued % urls.size()].c_str());
        slot.started = Clock::now();
        ++issued;
        curl_multi_add_handle(multi, slot.easy);
    };
    const std::string bearer = "Authorization: Bearer " + token;
    const auto start = Clock::now();
    for (auto& slot : slots) {
        slot.easy = curl_easy_init();
        slot.headers = curl_slist_append(nullptr, bearer.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, slot.headers);
        curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
        // A request still open after 30 s ends with a curl error and counts as failed.
        curl_easy_setopt(slot.easy, CURLOPT_TIMEOUT_MS, 30'000L);
        if (issued < total) {
            issue(slot);
        }
    }
    int running = 1;
    while (running > 0 || issued < total) {
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            SSlot* slot = nullptr;
            // CURLOPT_PRIVATE gives back the slot of the finished handle.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            // Transport errors and any status other than 200 both count as failed, and their
            // latency is still recorded.
            if (message->data.result != CURLE_OK || status != 200) {
                ++round.failed;
            }
            round.latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - slot->started).count());
            // The handle must leave the multi handle before it can take a new URL and be added
            // again.
            curl_multi_remove_handle(multi, slot->easy);
            if (issued < total) {
                issue(*slot);
                // Counts the re-added handle at once, so the loop does not end on a stale zero
                // before the next curl_multi_perform.
                ++running;
            }
        }
        // Waits up to 100 ms for socket activity before driving curl again.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // `start` was taken before the easy handles were set up, so the round time includes that
    // set-up.
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& slot : slots) {
        curl_slist_free_all(slot.headers);
        curl_easy_cleanup(slot.easy);
    }
    curl_multi_cleanup(multi);
    return round;
}

// Picks by index: for 6000 values, p = 0.99 takes the sorted value at index 5940 and p = 0.5 the
// one at 3000. The min keeps p × size in range. The values come by copy, so sorting leaves the
// caller's vector alone.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// One or two servers on one store, an account, and shared items to list and download.
struct SCloud {
    bench::CBenchDir dir;
    std::vector<std::unique_ptr<CServer>> servers;
    std::string token;
    std::vector<std::string> downloads;

    // Every server gets the same data folder. An empty `database` passes no --database option. The
    // account is registered and logged in through the first server, which then takes 20 public
    // uploads of 2048 bytes, each made of one letter from a to t.
    SCloud(const std::string& database, int processes) {
        std::vector<std::string> extra;
        if (!database.empty()) {
            extra = {"--database", database};
        }
        for (int i = 0; i < processes; ++i) {
            servers.push_back(std::make_unique<CServer>(dir.Path() / "data", extra));
        }
        // The process id in the name keeps the accounts of separate runs apart on a shared
        // database.
        const std::string name = "bench" + std::to_string(getpid());
        CCloudAccount account(CHttpClient(), servers[0]->Url(), dir.Path() / "client",
                              std::make_unique<CFileSecretStore>(dir.Path() / "client"));
        account.Register({name, name + "@example.org", "secret1", "secret1", true});
        account.Login(name, "secret1", false);
        token = account.AccessToken();
        for (int i = 0; i < 20; ++i) {
            const SHttpResponse answer = CHttpClient().Perform(CHttpClient::UploadProfile(
                servers[0]->Url() + "/api/profiles?name=item" + std::to_string(i) +
                    "&category_id=1&is_share=public",
                token, "item.mac", std::string(2048, static_cast<char>('a' + i))));
            Json::Value item;
            std::istringstream in(answer.body);
            Json::CharReaderBuilder builder;
            std::string errors;
            // An answer that does not parse adds no download, and Ready then fails on the count of
            // 20.
            if (Json::parseFromStream(builder, in, &item, &errors)) {
                downloads.push_back(item["data"]["path"].asString());
            }
        }
    }

    // Ready needs a token, all 20 download paths and a non-empty URL from each server.
    bool Ready() const {
        return !token.empty() && downloads.size() == 20 &&
               std::all_of(servers.begin(), servers.end(),
                           [](const auto& s) { return !s->Url().empty(); });
    }

    // The same request spread over every server, as a load balancer would.
    std::vector<std::string> Spread(const std::string& path) const {
        std::vector<std::string> urls;
        for (const auto& server : servers) {
            urls.push_back(server->Url() + path);
        }
        return urls;
    }
};

enum class EKind { PublicList, PersonalList, Download };

// With "postgres", the database URL comes from ORVEX_TEST_POSTGRES_URL, and the case skips without
// it. An empty `database` starts the servers without a --database option.
void Load(benchmark::State& state, const std::string& database, int processes, EKind kind) {
    if (!database.empty() && database == "postgres") {
        const char* url = std::getenv("ORVEX_TEST_POSTGRES_URL");
        if (url == nullptr) {
            state.SkipWithError("ORVEX_TEST_POSTGRES_URL is not set (scripts/with-postgres.sh)");
            return;
        }
    }
    const char* url = std::getenv("ORVEX_TEST_POSTGRES_URL");
    SCloud cloud(database.empty() ? std::string() : std::string(url), processes);
    if (!cloud.Ready()) {
        state.SkipWithError("the server did not start or refused the set-up");
        return;
    }
    std::vector<std::string> urls;
    if (kind == EKind::Download) {
        for (const auto& path : cloud.downloads) {
            // Keeps the path from "/files/" on, so it can be joined to each server's URL. Each
            // item's URLs go in one per server in a row, so with two servers consecutive requests
            // alternate between them.
            const std::string relative = path.substr(path.find("/files/"));
            for (const auto& spread : cloud.Spread(relative)) {
                urls.push_back(spread);
            }
        }
    } else if (kind == EKind::PublicList) {
        urls = cloud.Spread("/api/profiles?include=user.country,user.language&category_id=1");
    } else {
        urls = cloud.Spread("/api/user/profiles?category_id=1");
    }
    // Not measured: this round opens the connections and fills caches before the timed rounds.
    RunRound(urls, cloud.token, kConnections, 1000);  // warm the connections and caches
    std::vector<double> latencies;
    double seconds = 0;
    int failed = 0;
    for (auto _ : state) {
        const SRound round = RunRound(urls, cloud.token, kConnections, kRequestsPerRound);
        // With UseManualTime, each iteration reports its round's own wall time.
        state.SetIterationTime(round.seconds);
        seconds += round.seconds;
        failed += round.failed;
        latencies.insert(latencies.end(), round.latencies.begin(), round.latencies.end());
    }
    // All requests over the summed round time: three rounds of 6000 that take 2 s each give 18000
    // / 6 = 3000.
    state.counters["req_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["failed"] = failed;
    double rss = 0;
    double peak = 0;
    // The current and peak memory are summed over the servers, so the two-server cases report both
    // processes together.
    for (const auto& server : cloud.servers) {
        const auto [now, high] = server->Memory();
        rss += now;
        peak += high;
    }
    state.counters["server_rss_mib"] = rss;
    state.counters["server_peak_mib"] = peak;
}

// Logins at the real cost (Argon2id, libsodium's interactive limits) from 8 clients.
void BM_Logins(benchmark::State& state) {
    bench::CBenchDir dir;
    CServer server(dir.Path() / "data", {});
    const std::string name = "login" + std::to_string(getpid());
    CCloudAccount account(CHttpClient(), server.Url(), dir.Path() / "client",
                          std::make_unique<CFileSecretStore>(dir.Path() / "client"));
    if (server.Url().empty() ||
        !account.Register({name, name + "@example.org", "secret1", "secret1", true}).Ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    // 8 clients of 4 logins each make 32 logins per iteration.
    constexpr int kClients = 8;
    constexpr int kLoginsPerClient = 4;
    int failed = 0;
    std::vector<double> latencies;
    double seconds = 0;
    for (auto _ : state) {
        std::mutex lock;
        const auto start = Clock::now();
        {
            std::vector<std::jthread> clients;
            for (int c = 0; c < kClients; ++c) {
                // Each client has its own account object on the same client folder. The lock is
                // taken only after a login returns, so logins run concurrently and only the
                // bookkeeping is serialised.
                clients.emplace_back([&] {
                    CCloudAccount client(CHttpClient(), server.Url(), dir.Path() / "client",
                                         std::make_unique<CFileSecretStore>(dir.Path() / "client"));
                    for (int i = 0; i < kLoginsPerClient; ++i) {
                        const auto begun = Clock::now();
                        const bool ok = client.Login(name, "secret1", false).Ok();
                        std::lock_guard guard(lock);
                        failed += ok ? 0 : 1;
                        latencies.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - begun)
                                .count());
                    }
                });
            }
        }
        // The jthreads of the inner block join when it closes, so this time covers every login of
        // the round.
        const double round = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(round);
        seconds += round;
    }
    state.counters["logins_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["failed"] = failed;
    // `.second` is the server's peak memory.
    state.counters["server_peak_mib"] = server.Memory().second;
}

// The public list is answered from the server's one-second cache; the personal list is a
// database query and a rendering on every request.
void BM_SqlitePublicList(benchmark::State& state) {
    Load(state, "", 1, EKind::PublicList);
}
void BM_SqlitePersonalList(benchmark::State& state) {
    Load(state, "", 1, EKind::PersonalList);
}
void BM_SqliteDownload(benchmark::State& state) {
    Load(state, "", 1, EKind::Download);
}
void BM_PostgresTwoServersPublicList(benchmark::State& state) {
    Load(state, "postgres", 2, EKind::PublicList);
}
void BM_PostgresTwoServersPersonalList(benchmark::State& state) {
    Load(state, "postgres", 2, EKind::PersonalList);
}
void BM_PostgresTwoServersDownload(benchmark::State& state) {
    Load(state, "postgres", 2, EKind::Download);
}

// Three fixed iterations with manual time, so each reports its own round's time.
BENCHMARK(BM_SqlitePublicList)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePersonalList)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Logins)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgresTwoServersPublicList)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgresTwoServersPersonalList)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgresTwoServersDownload)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
