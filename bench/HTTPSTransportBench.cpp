// Requests per second through the agent's HTTP transport (LinuxHTTPRequest)
// to the in-process reference server over HTTPS on loopback, with a
// certificate from a certificate authority made for this run.
//
// Rows: small GETs one after another from one thread, the same from four
// threads at once, and small POSTs with a streamed body (as uploads send
// them). The reference server answers in pieces without TCP_NODELAY, so a
// reused connection waits for the delayed acknowledgement of each answer; the
// last row therefore measures the transport alone against a minimal TLS
// server with TCP_NODELAY and long keep-alive (the same certificate). At the
// end the program prints one table with the minimum, median and maximum
// requests per second of the repetitions.
//
// Runs in a private temporary home; the requests go to 127.0.0.1 only and
// their number is fixed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <boost/make_shared.hpp>

#include "BenchStatistics.h"
#include "RefServer.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/IInputStream.h"
#include "platform/http/CurlHandlePool.h"
#include "platform/http/LinuxHTTPRequest.h"
#include "support/TempHome.h"

namespace {

// Run divides this among its threads with integer division: one thread sends 200 requests, four
// send 50 each. A thread count that does not divide 200 would send fewer, and the rate would count
// only those sent.
constexpr int kRequestsPerRun = 200;

// Members are destroyed in reverse order, so `home` comes first to keep the certificate files in
// place until both servers are gone. `plainThread` must be joined before this object dies:
// destroying a joinable std::thread ends the program.
struct Environment {
  ZEVTest::TempHome home;
  std::string caFile;
  std::unique_ptr<ZEVRef::RefServer> server;
  std::unique_ptr<httplib::SSLServer> plain;
  int plainPort = 0;
  std::thread plainThread;
};

// Points at a local of main, which sets it once both servers are up. The benchmark bodies use it
// without a null check, so they may run only between that point and the end of main.
Environment* g_environment = nullptr;
std::map<std::string, std::vector<double>> g_rates;
// The map sorts its rows by name; this list keeps the order in which they first ran, for the
// table.
std::vector<std::string> g_rowOrder;

// Makes the authority, then the server's key and signing request, then the certificate signed by
// that authority. Each command reads files the earlier ones wrote, so the order matters.
void MakeCertificates(const std::string& dir) {
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(dir + "/san.cnf") << "subjectAltName=IP:127.0.0.1\n";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string commands[] = {
      "openssl req -x509" + key + " -keyout '" + dir + "/ca.key' -out '" + dir +
          "/ca.crt' -days 1 -subj /CN=tarnwick-bench-ca",
      "openssl req" + key + " -keyout '" + dir + "/server.key' -out '" + dir +
          "/server.csr' -subj /CN=127.0.0.1",
      "openssl x509 -req -in '" + dir + "/server.csr' -CA '" + dir + "/ca.crt' -CAkey '" + dir +
          "/ca.key' -CAcreateserial -out '" + dir + "/server.crt' -days 1 -extfile '" + dir +
          "/san.cnf'",
  };
  for (const std::string& command : commands) {
    // The command's own output is discarded, so the exception carries the command line instead.
    // Nothing in main catches it: the program ends before any benchmark runs.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("openssl failed: " + command);
    }
  }
}

class StringInputStream : public ZEV::IInputStream {
 public:
  explicit StringInputStream(std::string data) : data_(std::move(data)) {}
  // Hands out the next part of the string and returns false once nothing is left. The 27-byte body
  // of OnePost read through a 16-byte buffer gives 16, then 11, then false with `bytesRead` 0.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override {
    bytesRead = std::min(length, data_.size() - offset_);
    data_.copy(static_cast<char*>(buffer), bytesRead, offset_);
    offset_ += bytesRead;
    return bytesRead > 0;
  }
  void Close() override {}

 private:
  std::string data_;
  size_t offset_ = 0;
};

size_t ReadAll(ZEV::IInputStream& stream) {
  char buffer[16384];
  size_t total = 0;
  size_t count = 0;
  while (stream.Read(buffer, sizeof buffer, count)) {
    total += count;
  }
  return total;
}

// Runs on the worker threads of Run, where nothing catches the exception: a wrong or empty answer
// ends the program rather than entering the table as a rate.
void OneGet(const std::wstring& url) {
  ZEV::LinuxHTTPRequest request(L"GET", url, ZEV::UTF8ToWide(g_environment->caFile));
  request.SendRequest();
  if (request.GetHTTPResponseCode() != 200 || ReadAll(*request.GetResponse()) == 0) {
    throw std::runtime_error("unexpected answer");
  }
}

void OnePost(const std::wstring& url) {
  ZEV::LinuxHTTPRequest request(L"POST", url, ZEV::UTF8ToWide(g_environment->caFile));
  const std::string body = "{\"bench\":\"transport\",\"n\":1}";
  // The stream cannot tell its length, so the size goes along separately and must match what the
  // stream delivers.
  request.SendRequest(boost::make_shared<StringInputStream>(body), body.size());
  if (request.GetHTTPResponseCode() != 200) {
    throw std::runtime_error("unexpected answer");
  }
  // Reads the answer to its end so that its arrival is part of the measured time; unlike in
  // OneGet, an empty one is accepted.
  ReadAll(*request.GetResponse());
}

void RecordRate(const std::string& row, int requests, double seconds) {
  if (std::find(g_rowOrder.begin(), g_rowOrder.end(), row) == g_rowOrder.end()) {
    g_rowOrder.push_back(row);
  }
  g_rates[row].push_back(requests / seconds);
}

// The measured time includes starting and joining the threads. They all share one `work`, so it
// must bear concurrent calls; the callers' lambdas only read their URL.
template <class Work>
void Run(benchmark::State& state, const std::string& row, int threads, Work work) {
  const int each = kRequestsPerRun / threads;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      // Capturing by reference holds because the workers are joined before `each` and `work` go
      // out of scope.
      workers.emplace_back([&] {
        for (int i = 0; i < each; ++i) {
          work();
        }
      });
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    RecordRate(row, each * threads, elapsed.count());
  }
  // The library divides this total by the elapsed time. The table does not use it; it takes the
  // rates from RecordRate.
  state.counters["requests/s"] = benchmark::Counter(
      static_cast<double>(each * threads) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

std::wstring ApiURL(const std::string& path) {
  return ZEV::UTF8ToWide(g_environment->server->ApiBaseUrl() + path);
}

void BM_GetSequential(benchmark::State& state) {
  const std::wstring url = ApiURL("/system/links");
  Run(state, "small GET, one thread", 1, [&] { OneGet(url); });
}

void BM_GetFourThreads(benchmark::State& state) {
  const std::wstring url = ApiURL("/system/links");
  Run(state, "small GET, four threads", 4, [&] { OneGet(url); });
}

void BM_PostStreamed(benchmark::State& state) {
  const std::wstring url = ApiURL("/system/statistics");
  Run(state, "small POST with a streamed body, one thread", 1, [&] { OnePost(url); });
}

void BM_PlainGetSequential(benchmark::State& state) {
  const std::wstring url =
      ZEV::UTF8ToWide("https://127.0.0.1:" + std::to_string(g_environment->plainPort) + "/ping");
  Run(state, "small GET, one thread, minimal TLS server with TCP_NODELAY", 1, [&] { OneGet(url); });
}

// One iteration per repetition keeps the load at 200 requests and gives seven rates per row. Real
// time is needed because the requests run on other threads while the benchmark's own thread waits
// in join.
BENCHMARK(BM_GetSequential)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();
BENCHMARK(BM_GetFourThreads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();
BENCHMARK(BM_PostStreamed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();
BENCHMARK(BM_PlainGetSequential)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();

void PrintTable() {
  std::printf(
      "\n| work (%d requests per run, HTTPS on loopback) | requests/s (min / median / max) |\n",
      kRequestsPerRun);
  std::printf("|---|---|\n");
  for (const std::string& row : g_rowOrder) {
    // Never empty, since RecordRate adds the row and its first rate together; Percentile requires
    // that. With seven rates the median is at position 0.5 * 6 = 3, the fourth in sorted order.
    const std::vector<double>& rates = g_rates[row];
    std::printf("| %s | %.0f / %.0f / %.0f (n=%zu) |\n", row.c_str(),
                ZEVBench::Percentile(rates, 0.0), ZEVBench::Percentile(rates, 0.5),
                ZEVBench::Percentile(rates, 1.0), rates.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Environment environment;
  // Must come before the servers are built, as both are given these files.
  MakeCertificates(environment.home.Path());
  environment.caFile = environment.home.Sub("ca.crt");
  ZEVRef::RefServerOptions options;
  options.certFile = environment.home.Sub("server.crt");
  options.keyFile = environment.home.Sub("server.key");
  environment.server = std::make_unique<ZEVRef::RefServer>(options);
  environment.server->Start();
  environment.plain =
      std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
  environment.plain->set_tcp_nodelay(true);
  // Well above the 1400 requests (7 runs of 200) this server gets, so the limit never closes a
  // connection in the middle of a row.
  environment.plain->set_keep_alive_max_count(100000);
  environment.plain->set_keep_alive_timeout(60);
  environment.plain->Get("/ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("pong", "text/plain");
  });
  // Binding here, before the thread starts, makes the port known to the benchmark that builds its
  // URL from it.
  environment.plainPort = environment.plain->bind_to_any_port("127.0.0.1");
  environment.plainThread = std::thread([&] { environment.plain->listen_after_bind(); });
  g_environment = &environment;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();

  // Both servers wait for kept-alive connections before they stop.
  ZEV::CurlHandlePool::Instance().CloseIdle();
  // Makes listen_after_bind return; without it the join below would wait forever.
  environment.plain->stop();
  environment.plainThread.join();
  environment.server->Stop();
  return 0;
}
