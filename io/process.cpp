// Processes: run opens a document or URL with xdg-open; launch starts a new instance of the
// running interpreter on a script. Children start through fork and exec with an argument
// list (never a shell) and are detached by a double fork so nothing is awaited or left over.
#include "io/process.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/series.h"
#include "eval/function.h"
#include "io/files.h"
#include "text/mold.h"

// The middle child only forks again and leaves; the grandchild closes every descriptor but
// the standard three and the error pipe (which closes itself on exec) and runs the program.
// A failed exec writes its errno into the pipe, so the caller learns whether it started.
bool Start_Detached(const char *const *argv) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    fflush(nullptr);
    pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        pid_t child = _Fork();
        if (child == 0) {
            setsid();
            int keep = report[1];
            if (keep > 3) close_range(3, (unsigned)keep - 1, 0);
            close_range((unsigned)keep + 1, ~0U, 0);
            execv(argv[0], const_cast<char *const *>(argv));
        }
        if (child <= 0) {
            int code = errno;
            ssize_t ignored = write(report[1], &code, sizeof code);
            (void)ignored;
            _exit(127);
        }
        _exit(0);
    }
    close(report[1]);
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    int code = 0;
    ssize_t got;
    while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {}
    close(report[0]);
    return got == 0;
}

// The PATH is searched here rather than by execvp, so that "exists" is known beforehand.
static std::string Find_On_Path(const char *program) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

bool Open_With_System(const char *target) {
    std::string opener = Find_On_Path("xdg-open");
    if (opener.empty()) return false;
    const char *argv[] = {opener.c_str(), target, nullptr};
    return Start_Detached(argv);
}

// The text a process native hands on: a text value from its index, anything else formed.
static std::string Target_Text(const Value *v) {
    if (v->type == TYPE_STRING || v->type == TYPE_FILE || v->type == TYPE_URL) {
        const char *t = Path_Text(v);
        return std::string(t, strnlen(t, 2040));
    }
    const char *formed = Form_To_Text(v);
    return std::string(formed, strnlen(formed, 2047));
}

void N_run(Value *out, Value *args, int) {
    Set_None(out);
    if (args[0].type == TYPE_NONE) return;
    Open_With_System(Target_Text(&args[0]).c_str());
}

// Splits an unquoted script text the way a command line is split: at blanks, with double
// quotes grouping. Nothing is expanded; the pieces become separate arguments.
static void Split_Command_Words(const std::string &text, std::vector<std::string> *words) {
    std::string word;
    bool quoted = false, have = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (have) words->push_back(word);
            word.clear();
            have = false;
        } else {
            word += c;
            have = true;
        }
    }
    if (have) words->push_back(word);
}

static std::string Program_Path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "tovra-view.exe";
    return std::string(buf, (size_t)n);
}

// Refinement cells sit where the documented spec puts them:
// 1 /reboot, 2 /uninstall, 3 /link, 4 url, 5 /quit, 6 /secure-cmd, 7 /as-is, 8 /install.
void N_launch(Value *out, Value *args, int count) {
    Set_None(out);
    std::string script = args[0].type == TYPE_NONE ? "" : Target_Text(&args[0]);
    std::string program = Program_Path();
    std::vector<std::string> words = {program};
    if (Arg_Flag(args, count, 8)) words.push_back("-i");
    else if (Arg_Flag(args, count, 2)) words.push_back("-u");
    if (!script.empty()) {
        words.push_back("-s");
        if (Arg_Flag(args, count, 7)) Split_Command_Words(script, &words);
        else words.push_back(script);
    }
    std::vector<const char *> argv;
    for (auto &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    if (!Start_Detached(argv.data())) Open_With_System(script.empty() ? program.c_str() : script.c_str());
    if (Arg_Flag(args, count, 5)) {
        fflush(nullptr);
        exit(0);
    }
}
