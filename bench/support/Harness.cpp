/*
 * Times functions, whole programs and child measurements, keeps the best of several runs and
 * prints the figures as Markdown table rows. A child measurement makes a round trip: child()
 * starts this same program with "--child", main() in the new process runs the named function and
 * prints one BENCH line, and child() parses that line back into a Result. measure() times a
 * function in place, while command() times another program from outside. Repeated runs are folded
 * together by keepBest(). main() has to run before child(), because it records the program name
 * that child() starts.
 */
#include "Harness.h"

#include "MsgBoxCatcher.h"
#include "app/HandlerContext.h"

#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

namespace {

// Set by main() before it calls anything else. It goes to posix_spawnp, so a name without a slash
// is looked up in PATH.
QString g_self;

// Seconds as one number: 2 s and 500000000 ns give 2.5. Only differences between two readings of
// the same clock mean anything here.
double clock(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Exit {
    // The raw wait status, not an exit code: test it with WIFEXITED before taking WEXITSTATUS.
    int status = 0;
    rusage usage{};
    std::string output;
};

// Starts argv with its standard output captured (or thrown away) and waits for it.
Exit run(const QStringList &argv, bool capture) {
    // Owns the argument texts. args only points into them, so this must outlive the spawn call.
    std::vector<QByteArray> bytes;
    for (const QString &a : argv)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &b : bytes)
        args.push_back(b.data());
    // The spawn call finds the end of the list by this null pointer.
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        if (pipe(pipeFds) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        // These actions run in the child in the order they are added: standard output first
        // becomes the pipe's write end, then both original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    // Returns the error number itself, 0 for success, so errno is not consulted.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", args[0]);
        std::exit(1);
    }
    Exit e;
    if (capture) {
        // The parent must drop its own write end, or the read loop below would never see the end
        // of the output and would hang.
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            e.output.append(buffer, size_t(n));
        close(pipeFds[0]);
    }
    // Waits only after the output has been drained: a child that fills the pipe blocks until
    // someone reads, so waiting first could deadlock. The usage returned is that of this child,
    // not of earlier ones.
    wait4(pid, &e.status, 0, &e.usage);
    return e;
}

// The peak resident memory of this process image. (The wait4 figure is no use for a spawned
// child: Linux keeps the parent's peak across the vfork and exec.)
double ownPeakMb() {
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    // The figure stays 0 when the file cannot be opened or has no such line. 204800 kB is reported
    // as 200 MB.
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (status) std::fclose(status);
    return double(kb) / 1024.0;
}

double cpuOf(const rusage &u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The fastest run supplies wall, cpu and extra together, while the peak is the largest of all
// runs. A best of 1.2 s and 80 MB followed by a run of 1.0 s and 75 MB becomes 1.0 s and 80 MB.
void keepBest(std::optional<Result> &best, const Result &r) {
    if (!best)
        best = r;
    else {
        // Taken before best may be overwritten, which would lose the older peak.
        const double peak = std::max(best->peakMb, r.peakMb);
        if (r.wall < best->wall) best = r;
        best->peakMb = peak;
    }
}

// A bare bar would end the table cell early, so "a|b" is written as "a\|b".
QString cell(QString text) {
    return text.replace(QLatin1Char('|'), QLatin1String("\\|"));
}

} // namespace

Span::Span() : m_wall(clock(CLOCK_MONOTONIC)), m_cpu(clock(CLOCK_PROCESS_CPUTIME_ID)) {}

// Leaves peakMb at 0, as a span measures time only. It changes nothing in the span, so it can be
// called again for a later reading.
Result Span::stop() const {
    Result r;
    r.wall = clock(CLOCK_MONOTONIC) - m_wall;
    r.cpu = clock(CLOCK_PROCESS_CPUTIME_ID) - m_cpu;
    return r;
}

int main(int argc, char **argv, const std::map<std::string, Child> &children,
         const std::function<int(const QStringList &args)> &harness) {
    g_self = QString::fromLocal8Bit(argv[0]);
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const auto it = children.find(argv[2]);
        if (it == children.end()) {
            std::fprintf(stderr, "bench: no child measurement named %s\n", argv[2]);
            return 2;
        }
        // Must come before the QApplication, which picks its platform plugin while it is
        // constructed. A platform already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        MsgBoxCatcher catcher;
        app::giveHandlersWriteContext(); // as the program's start-up does
        // mid(3) drops the program name, "--child" and the measurement's name.
        Result r = it->second(app.arguments().mid(3));
        // Groups equal texts, so a message shown many times takes one line with its count.
        std::map<QString, int> shown;
        for (const QString &text : catcher.texts())
            ++shown[text];
        for (const auto &[text, times] : shown)
            std::fprintf(stderr, "bench: %s showed \"%s\" %d times\n", argv[2], qPrintable(text),
                         times);
        // Added only when something was shown: ratio() goes by the presence of this key, not its
        // value.
        if (catcher.count()) r.extra["messages"] = catcher.count();
        // child() splits this line at spaces and then at "=", so the names in extra may contain
        // neither.
        std::printf("BENCH wall=%.9f cpu=%.9f peakMb=%.3f", r.wall, r.cpu, ownPeakMb());
        for (const auto &[name, value] : r.extra)
            std::printf(" %s=%.9f", name.c_str(), value);
        std::printf("\n");
        // _exit does not flush stdio buffers, and without this the BENCH line could be lost in the
        // pipe's buffering.
        std::fflush(stdout);
        std::fflush(stderr);
        // The measurement is over: leave without tearing the windows and the module's
        // connection down after the application.
        _exit(0);
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return harness(args);
}

// The first failed run ends the series and discards the good runs before it.
std::optional<Result> child(const std::string &name, const QStringList &args, int runs) {
    std::optional<Result> best;
    for (int i = 0; i < runs; ++i) {
        const Exit e =
            run(QStringList{g_self, QStringLiteral("--child"), QString::fromStdString(name)} + args,
                true);
        // The last match is taken, so whatever the measurement itself printed earlier does no
        // harm.
        const size_t at = e.output.rfind("BENCH ");
        if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0 || at == std::string::npos) {
            std::fprintf(stderr, "bench: measurement %s failed\n%s", name.c_str(),
                         e.output.c_str());
            return std::nullopt;
        }
        Result r;
        const QStringList fields =
            QString::fromStdString(e.output.substr(at + 6)).trimmed().split(QLatin1Char(' '));
        for (const QString &f : fields) {
            const QString key = f.section(QLatin1Char('='), 0, 0);
            // Names other than the three fixed ones go to extra, which is how "messages" and a
            // measurement's own figures come back to the parent.
            const double value = f.section(QLatin1Char('='), 1).toDouble();
            if (key == QLatin1String("wall"))
                r.wall = value;
            else if (key == QLatin1String("cpu"))
                r.cpu = value;
            else if (key == QLatin1String("peakMb"))
                r.peakMb = value;
            else
                r.extra[key.toStdString()] = value;
        }
        keepBest(best, r);
    }
    return best;
}

// runs must be at least 1, since best is dereferenced at the end.
Result measure(const std::function<void()> &fn, int runs) {
    std::optional<Result> best;
    for (int i = 0; i < runs; ++i) {
        const Span span;
        fn();
        keepBest(best, span.stop());
    }
    return *best;
}

// The wall time includes starting and ending the process. Unlike child(), a failing program ends
// the whole benchmark. runs must be at least 1.
Result command(const QStringList &argv, int runs) {
    std::optional<Result> best;
    for (int i = 0; i < runs; ++i) {
        const double start = clock(CLOCK_MONOTONIC);
        const Exit e = run(argv, false);
        Result r;
        r.wall = clock(CLOCK_MONOTONIC) - start;
        r.cpu = cpuOf(e.usage);
        if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0) {
            std::fprintf(stderr, "bench: %s failed\n", qPrintable(argv.join(QLatin1Char(' '))));
            std::exit(1);
        }
        keepBest(best, r);
    }
    return *best;
}

Paired inTurns(const std::function<std::optional<Result>()> &figure,
               const std::vector<std::function<Result()>> &yardsticks, int rounds) {
    std::vector<std::optional<Result>> best(yardsticks.size());
    std::optional<Result> bestFigure;
    bool failed = false;
    for (int i = 0; i < rounds; ++i) {
        for (size_t y = 0; y < yardsticks.size(); ++y)
            keepBest(best[y], yardsticks[y]());
        // After a failure the figure is not tried again, but the yardsticks still get all their
        // rounds.
        if (failed) continue;
        if (const auto r = figure())
            keepBest(bestFigure, *r);
        else
            failed = true;
    }
    Paired p;
    // A figure that fails in a late round is dropped even if earlier rounds succeeded.
    if (!failed) p.figure = bestFigure;
    for (const auto &b : best)
        p.yardsticks.push_back(*b);
    return p;
}

// 0.0456 gives "45.60 ms" and 1.5 gives "1.500 s"; exactly 0.1 is already shown in seconds.
QString seconds(double s) {
    return s < 0.1 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', 2)
                   : QStringLiteral("%1 s").arg(s, 0, 'f', 3);
}

QString megabytes(double mb) {
    return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
}

// The six columns here must match the six cells that figure() prints.
void title(const QString &group) {
    std::printf("\n### %s\n\n", qPrintable(group));
    std::printf("| figure | value | yardstick | ratio | target | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::fflush(stdout);
}

void figure(const QString &name, const QString &value, const QString &yardstick,
            const QString &comparison, const QString &target, std::optional<bool> met) {
    const QString verdict = !met ? QString() : *met ? QStringLiteral("yes") : QStringLiteral("NO");
    std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(cell(name)),
                qPrintable(cell(value)), qPrintable(cell(yardstick)), qPrintable(cell(comparison)),
                qPrintable(cell(target)), qPrintable(verdict));
    std::fflush(stdout);
}

// Compares wall times only. 1.5 s against 0.5 s gives 3.00×, which misses a target of 2.0 and
// prints "NO". A yardstick time of 0 gives a ratio of 0 instead of a division by zero.
void ratio(const QString &name, const std::optional<Result> &r, const QString &yardstick,
           const Result &y, double target) {
    const QString against = QStringLiteral("%1 %2").arg(yardstick, seconds(y.wall));
    const QString bound = target > 0 ? QStringLiteral("≤ %1×").arg(target, 0, 'f', 1) : QString();
    if (!r) {
        figure(name, QStringLiteral("not measured"), against, QString(), bound, std::nullopt);
        return;
    }
    const double q = y.wall > 0 ? r->wall / y.wall : 0;
    const auto messages = r->extra.find("messages");
    const QString shown = messages == r->extra.end()
                              ? QString()
                              : QStringLiteral(" (%1 messages shown)").arg(messages->second);
    figure(name + shown, QStringLiteral("%1 (cpu %2)").arg(seconds(r->wall), seconds(r->cpu)),
           against, QStringLiteral("%1×").arg(q, 0, 'f', 2), bound,
           target > 0 ? std::optional<bool>(q <= target) : std::nullopt);
}

} // namespace bench
