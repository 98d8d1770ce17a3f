// The name filter over 1,000,000 names, ASCII and not, for 1, 10 and 10,000 terms, beside a
// plain filter (each term in turn over the names left, each name folded for each term: the
// filter as it was before names were folded once and terms merged).
//   build/test/bench/bench_filter --benchmark_filter=Filter
#include "model/VOK_DataRepresentation.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

constexpr int Names = 1000000;

// Names of one folder of a million: the same few words, numbered.
const VOK_DataRepresentation& folder(bool ascii)
{
    static VOK_DataRepresentation* reps[2] = {nullptr, nullptr};
    VOK_DataRepresentation*& rep = reps[ascii ? 0 : 1];
    if (rep)
        return *rep;
    static const char* const asciiWords[] = {"report", "IMG_", "Budget",  "notes", "draft",
                                             "Final",  "scan", "invoice", "photo", "data"};
    static const char* const otherWords[] = {"\u00dcberweisung",  "caf\u00e9",       "\u00c4rger",
                                             "fa\u00e7ade",       "na\u00efve",      "stra\u00dfe",
                                             "\u00e9t\u00e9",     "Gr\u00fc\u00dfe", "se\u00f1or",
                                             "\u00c5ngstr\u00f6m"};
    const char* const* words = ascii ? asciiWords : otherWords;
    static const char* const suffixes[] = {".txt", ".jpg", ".pdf", ".csv", ""};
    VOK_ScanResult r;
    r.dir = QStringLiteral("/bench");
    r.store = std::make_shared<VOK_FileStore>();
    r.store->reserve(Names, std::size_t(Names) * 40);
    char name[128];
    for (int i = 0; i < Names; ++i) {
        const int n = std::snprintf(name, sizeof name, "/bench/%s-%s %d%s", words[i % 10],
                                    words[(i / 10) % 10], i, suffixes[i % 5]);
        r.store->append().assignPath(name, std::size_t(n), 7);
    }
    r.files = VOK_FileStore::list(r.store);
    rep = new VOK_DataRepresentation; // kept for the whole run
    rep->adopt(std::move(r));
    return *rep;
}

// range(0): 1 term, 10 terms, 10,000 copies of one term, 10,000 different terms.
QString terms(int kind, bool ascii)
{
    const QString one = ascii ? QStringLiteral("e") : QStringLiteral("\u00e9");
    switch (kind) {
    case 0:
        return ascii ? QStringLiteral("report") : QStringLiteral("caf\u00e9");
    case 1:
        return ascii ? QStringLiteral("re PO rt .t 1 2 3 - g_ dr")
                     : QStringLiteral("\u00fc \u00c9 r 1 2 3 - . \u00dfe ng");
    case 2:
        return QStringList(10000, one).join(QLatin1Char(' '));
    default: {
        QStringList list;
        for (int i = 0; i < 10000; ++i)
            list << one + QString::number(i);
        return list.join(QLatin1Char(' '));
    }
    }
}

QString plainKey(const QString& s)
{
    return s.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

VOK_FileList plainFilter(const VOK_FileList& list, const QString& text)
{
    VOK_FileList candidates = list;
    for (const QString& term : text.split(QLatin1Char(' '))) {
        if (term.isEmpty())
            continue;
        const QString key = plainKey(term);
        VOK_FileList kept;
        for (const VOK_FilePtr& f : candidates)
            if (plainKey(f->name()).contains(key))
                kept.push_back(f);
        candidates = std::move(kept);
    }
    return candidates;
}

void BM_Filter(benchmark::State& state)
{
    Log::setQuiet(true);
    const bool ascii = state.range(1) == 0;
    const VOK_DataRepresentation& rep = folder(ascii);
    const QString text = terms(int(state.range(0)), ascii);
    rep.nameIndex(); // made once per scan, on the first filter
    std::size_t kept = 0;
    for (auto _ : state) {
        const VOK_FileList out = rep.fileArrayByNameFilter(text);
        kept = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = double(kept);
}

void BM_FilterFirst(benchmark::State& state)
{
    // The first filter of a scan, which folds the names that are not ASCII.
    Log::setQuiet(true);
    const bool ascii = state.range(1) == 0;
    const VOK_DataRepresentation& rep = folder(ascii);
    const QString text = terms(int(state.range(0)), ascii);
    for (auto _ : state) {
        const VOK_FileList out = VOK_DataRepresentation::filterArray(rep.lastResult().files, text);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FilterPlain(benchmark::State& state)
{
    Log::setQuiet(true);
    const bool ascii = state.range(1) == 0;
    const VOK_DataRepresentation& rep = folder(ascii);
    const QString text = terms(int(state.range(0)), ascii);
    for (auto _ : state) {
        const VOK_FileList out = plainFilter(rep.lastResult().files, text);
        benchmark::DoNotOptimize(out.data());
    }
}

// Names: 1 term, 10 terms, 10,000 copies, 10,000 different; 0 ASCII, 1 not.
void allKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"terms", "nonascii"});
    for (int ascii : {0, 1})
        for (int kind : {0, 1, 2, 3})
            b->Args({kind, ascii});
}

// The plain filter takes minutes at 10,000 copies of a term (every copy passes the names
// again), so it runs at the other three.
void plainKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"terms", "nonascii"});
    for (int ascii : {0, 1})
        for (int kind : {0, 1, 3})
            b->Args({kind, ascii});
}

} // namespace

BENCHMARK(BM_Filter)->Apply(allKinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterFirst)->Apply(allKinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPlain)
    ->Apply(plainKinds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
