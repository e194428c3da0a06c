#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The timing harness shared by the benchmark programs. Each window measurement runs in a child
// process of its own (this same program started again with "--child NAME ARGS..."), so its peak
// memory is its own and no measurement warms the next one's heap.
namespace bench {

// One measurement: wall and CPU seconds of the measured span, the peak resident memory of the
// process that ran it, and named extra figures.
struct Result {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    std::map<std::string, double> extra;
};

// Times the span from its construction to stop(), in wall and CPU (user + system) seconds.
class Span {
public:
    Span();
    Result stop() const;

private:
    double m_wall;
    double m_cpu;
};

using Child = std::function<Result(const QStringList &args)>;

// The program's entry: "--child NAME ARGS..." runs that child measurement inside an offscreen
// QApplication (pt_BR, every message box answered and counted in extra["messages"]) and prints
// its result for the parent; anything else runs harness with the arguments.
int main(int argc, char **argv, const std::map<std::string, Child> &children,
         const std::function<int(const QStringList &args)> &harness);

// Runs a child measurement of this program `runs` times; the best wall time wins, the peak is
// the largest seen. No value when the child fails (its reason goes to the standard error).
std::optional<Result> child(const std::string &name, const QStringList &args, int runs = 3);
// Times fn in this process, best of `runs`.
Result measure(const std::function<void()> &fn, int runs = 3);
// Runs a program with its output thrown away and times it from start to exit, best of `runs`.
Result command(const QStringList &argv, int runs = 3);
// Measures a figure and its yardsticks in turns, `rounds` times, keeping the best of each: the
// load of a shared machine drifts, and taking turns gives both sides the same drift. No figure
// when its measurement fails.
struct Paired {
    std::optional<Result> figure;
    std::vector<Result> yardsticks;
};
Paired inTurns(const std::function<std::optional<Result>()> &figure,
               const std::vector<std::function<Result()>> &yardsticks, int rounds = 3);

// The results table, printed as Markdown rows as it is filled.
void title(const QString &group);
// A time against a yardstick time: ratio = figure / yardstick, met when ratio <= target (no
// verdict when target is 0). A figure not measured says so.
void ratio(const QString &figure, const std::optional<Result> &r, const QString &yardstick,
           const Result &y, double target);
// Any other figure, with its target and whether it is met (no verdict when met is empty).
void figure(const QString &figure, const QString &value, const QString &yardstick,
            const QString &comparison, const QString &target, std::optional<bool> met);
QString seconds(double s);
QString megabytes(double mb);

} // namespace bench
