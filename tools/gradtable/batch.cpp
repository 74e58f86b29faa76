/*
 * Turns the text of a batch into argument lists and runs numbered jobs in forked processes.
 * ReadBatch checks the records one by one, rewrites each as command-line arguments and stops at
 * the first that is wrong. RunBatch knows nothing of records: it gives each child an index and a
 * pipe, waits for children to end and puts what they wrote into the slot of that index.
 * BatchWorkers supplies the limit on children running together.
 */
#include "tools/gradtable/batch.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "support/cp866.h"
#include "tools/gradtable/table_check.h"

namespace {

// The fields of one CSV record: commas between them, a field in double quotes
// may hold commas and doubled quotes. False when a quote is left open.
bool SplitRecord(const std::string& line, std::vector<std::string>& fields) {
    // One empty field to begin with, so the count is the commas outside quotes plus one, and a
    // trailing comma leaves an empty last field.
    fields.assign(1, "");
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

std::string Trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// "1 2", "1;2", "1, 2" all become "1,2".
std::string StartPoint(const std::string& field) {
    std::string out, cur;
    // Empty pieces are dropped, so the comma and the blank in "1, 2" count as one separator.
    const auto flush = [&] {
        if (cur.empty()) return;
        out += (out.empty() ? "" : ",") + cur;
        cur.clear();
    };
    for (char c : field) {
        if (c == ' ' || c == '\t' || c == ';' || c == ',')
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

// A name that stays a file name in the folder it is written to: no folder part,
// no leading point, letters (any alphabet), digits, "-", "_" and ".".
bool GoodName(const std::string& name) {
    // The length is in bytes, so 64 allows 32 Cyrillic letters. Refusing a leading point also
    // keeps out "." and "..".
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool IsHeader(const std::vector<std::string>& fields) {
    const std::string first = Trimmed(fields[0]);
    return first == "function" || first == "функция" || first == "Функция";
}

std::string Where(int line, const char* field) {
    return "строка " + std::to_string(line) + " пакета, поле «" + field + "»";
}

}  // namespace

std::optional<std::string> ReadBatch(const std::string& raw, std::vector<BatchProblem>& problems) {
    const std::string text = IsValidUtf8(raw) ? raw : cp866::ToUtf8(raw);
    problems.clear();
    std::set<std::string> names;
    bool firstRecord = true;
    int lineNo = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        // Counted before blank lines and # lines are skipped, so messages give the line's place in
        // the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trimmed(line).empty() || Trimmed(line)[0] == '#') continue;
        std::vector<std::string> f;
        if (!SplitRecord(line, f))
            return "строка " + std::to_string(lineNo) + " пакета: кавычка не закрыта";
        // Only the first record that is neither blank nor a # line can be a header.
        const bool header = firstRecord && IsHeader(f);
        firstRecord = false;
        if (header) continue;
        if (f.size() != 7)
            return "строка " + std::to_string(lineNo) + " пакета: нужно 7 полей " +
                   "(функция,точка,E,h,min|max,2|4,имя), а их " + std::to_string(f.size());
        for (std::string& field : f) field = Trimmed(field);
        BatchProblem p;
        p.Line = lineNo;
        p.Name = f[6];
        if (!GoodName(p.Name))
            return Where(lineNo, "имя") + ": «" + p.Name +
                   "» — нужно имя файла без папки из букв, цифр, «-», «_» и «.»";
        // The name is the base of the problem's file names, so two problems sharing one would
        // write to the same files.
        if (!names.insert(p.Name).second)
            return Where(lineNo, "имя") + ": «" + p.Name + "» уже было";
        // An empty field adds no argument, so a value set before the line's own arguments stays.
        if (!f[1].empty()) p.Args.push_back("--start=" + StartPoint(f[1]));
        if (!f[2].empty()) p.Args.push_back("--eps=" + f[2]);
        if (!f[3].empty()) p.Args.push_back("--step=" + f[3]);
        if (f[4] == "min" || f[4] == "max")
            p.Args.push_back("--" + f[4]);
        else if (!f[4].empty())
            return Where(lineNo, "min|max") + ": нужно min или max, а не «" + f[4] + "»";
        if (!f[5].empty()) p.Args.push_back("--layout=" + f[5]);
        // Ends the options, so that a function with a leading minus, such as -x1^2, is not read as
        // one.
        p.Args.push_back("--");
        if (f[0].empty()) return Where(lineNo, "функция") + ": функции нет";
        p.Args.push_back(f[0]);
        problems.push_back(p);
    }
    if (problems.empty()) return std::string("в пакете нет ни одной задачи");
    return std::nullopt;
}

unsigned BatchWorkers() {
    // Counts the cores this process is allowed, not those of the machine: held to 2 of 8, it gives
    // 2.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

namespace {

// A started child not yet collected: the read end of its pipe, which finish closes, and its slot
// in the results.
struct Child {
    pid_t Pid = -1;
    int Fd = -1;
    std::size_t Index = 0;
};

// Reads until every write end of the pipe is closed. An interrupted read is repeated; another
// error ends the text with what came so far.
std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

// Keeps up to `workers` children going and starts the next as one ends. `workers` must be at least
// 1, as BatchWorkers gives. A summary is read only after its child has ended, so it must be short
// enough for the pipe's buffer.
std::vector<BatchResult> RunBatch(std::size_t count, unsigned workers,
                                  const std::function<int(std::size_t, int)>& run) {
    std::vector<BatchResult> results(count);
    std::vector<Child> running;
    std::size_t next = 0;
    std::fflush(nullptr);  // nothing buffered is written twice by the children
    const auto finish = [&](std::size_t at, int raw) {
        Child c = running[at];
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(at));
        BatchResult& r = results[c.Index];
        r.Summary = ReadAll(c.Fd);
        close(c.Fd);
        if (WIFEXITED(raw)) {
            // An exit status carries only the low 8 bits of what run returned.
            r.Status = WEXITSTATUS(raw);
        } else {
            r.Status = -1;
            r.Summary = "поиск оборвался (сигнал " +
                        std::to_string(WIFSIGNALED(raw) ? WTERMSIG(raw) : 0) + ")";
        }
    };
    while (next < count || !running.empty()) {
        while (next < count && running.size() < workers) {
            int fds[2];
            if (pipe(fds) != 0) {
                results[next] = {-1, "поиск не запустить: канал не создан"};
                ++next;
                continue;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const int status = run(next, fds[1]);
                // _exit flushes no stdio buffers and runs none of the exit handlers inherited from
                // the parent, so the flush is done here.
                std::fflush(nullptr);
                close(fds[1]);
                _exit(status);
            }
            // Closed before the next fork; otherwise later children would inherit the write end
            // and ReadAll would wait for them too.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                results[next] = {-1, "поиск не запустить: процесс не создан"};
                ++next;
                continue;
            }
            running.push_back({pid, fds[0], next});
            ++next;
        }
        if (running.empty()) break;
        int raw = 0;
        // Takes whichever child ends first, so its place is refilled without waiting for older
        // ones.
        const pid_t done = waitpid(-1, &raw, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < running.size(); ++i)
            if (running[i].Pid == done) {
                finish(i, raw);
                break;
            }
    }
    return results;
}
