// Log redaction over texts of 16 KiB to 4 MiB: a plain log text, a response
// with an unclosed secret element, and a long run of unclosed JSON strings.
// Reports bytes per second and the fitted complexity, which should be O(N).

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/Redact.h"

namespace {

std::string Repeat(const std::string& unit, size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) {
    text += unit;
  }
  return text;
}

void Run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZEVLOG::Redact(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void BM_PlainLog(benchmark::State& state) {
  Run(state, Repeat("Uploaded /Tarnwick/a=b in 3 parts; X-Zqi-Signature: 1a2b\n",
                    static_cast<size_t>(state.range(0))));
}

void BM_UnclosedElement(benchmark::State& state) {
  Run(state, "<token>" + Repeat("abc </tok </x> ", static_cast<size_t>(state.range(0))));
}

void BM_UnclosedStrings(benchmark::State& state) {
  Run(state, Repeat("{\"token\":\"", static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_PlainLog)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Complexity();
BENCHMARK(BM_UnclosedElement)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Complexity();
BENCHMARK(BM_UnclosedStrings)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Complexity();

}  // namespace

BENCHMARK_MAIN();
