// Golden-script runner: runs every .tv file of a folder through the interpreter and compares
// its output with the expectations written in the file itself:
//   ; expect: TEXT           one line of standard output, in order
//   ; expect-stderr: TEXT    a line of standard error must contain TEXT
//   ; expect-exit: N         the exit status (default 0)
//   ; args: A B ...          arguments placed before the file name (e.g. --scan-lines)
//   ; stdin: TEXT            a line fed to standard input (the file name is then not passed)
//   ; env: NAME=VALUE        an environment variable for the run
//   ; stack-kb: N            hard limit of the machine stack for the run, in KB
// Each run gets a fresh private folder named by TOVRA_TEST_TMP, removed after the run, so
// scripts that make files never meet what an earlier run left behind.
// The start-up banner is left out of the comparison unless the first expected line is the banner.
// Prints each failing file with the difference and closes with one summary line.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct Expectation {
    std::vector<std::string> out, err, args, stdin_lines, env;
    int exit_code = 0;
    long stack_kb = 0;
    bool uses_stdin = false;
};

static std::string Rest_After(const std::string &line, const char *tag) {
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    std::string rest = line.substr(at + strlen(tag));
    while (!rest.empty() && (rest.back() == '\r')) rest.pop_back();
    return rest;
}

static Expectation Read_Expectations(const std::string &path) {
    Expectation e;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("; expect: ") != std::string::npos) e.out.push_back(Rest_After(line, "; expect: "));
        else if (line.find("; expect:") != std::string::npos && Rest_After(line, "; expect:").empty())
            e.out.push_back("");
        if (line.find("; expect-stderr: ") != std::string::npos)
            e.err.push_back(Rest_After(line, "; expect-stderr: "));
        if (line.find("; expect-exit: ") != std::string::npos)
            e.exit_code = atoi(Rest_After(line, "; expect-exit: ").c_str());
        if (line.rfind("; args: ", 0) == 0) {
            std::istringstream words(Rest_After(line, "; args: "));
            std::string w;
            while (words >> w) e.args.push_back(w);
        }
        if (line.rfind("; stdin:", 0) == 0) {
            e.uses_stdin = true;
            std::string rest = line.size() > 9 ? line.substr(9) : "";
            e.stdin_lines.push_back(rest);
        }
        if (line.rfind("; env: ", 0) == 0) e.env.push_back(Rest_After(line, "; env: "));
        if (line.rfind("; stack-kb: ", 0) == 0) e.stack_kb = atol(Rest_After(line, "; stack-kb: ").c_str());
    }
    return e;
}

static std::string Slurp(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static std::vector<std::string> Split_Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') { lines.push_back(cur); cur.clear(); }
        else cur += c;
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

static bool Run_One(const std::string &exe, const std::string &file, const std::string &dir, std::string *report) {
    Expectation e = Read_Expectations(file);
    char out_path[] = "/tmp/golden-out-XXXXXX", err_path[] = "/tmp/golden-err-XXXXXX",
         in_path[] = "/tmp/golden-in-XXXXXX";
    int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path), in_fd = mkstemp(in_path);
    for (auto &l : e.stdin_lines) {
        std::string s = l + "\n";
        if (write(in_fd, s.data(), s.size()) < 0) break;
    }
    lseek(in_fd, 0, SEEK_SET);
    char tmp_dir[] = "/tmp/golden-tmp-XXXXXX";
    if (!mkdtemp(tmp_dir)) {
        close(out_fd), close(err_fd), close(in_fd);
        unlink(out_path), unlink(err_path), unlink(in_path);
        *report = "  cannot make a private folder under /tmp\n";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TOVRA_TEST_TMP", tmp_dir, 1);
        for (auto &kv : e.env) putenv(strdup(kv.c_str()));
        if (e.stack_kb > 0) {
            struct rlimit rl = {(rlim_t)e.stack_kb * 1024, (rlim_t)e.stack_kb * 1024};
            setrlimit(RLIMIT_STACK, &rl);
        }
        std::vector<char *> argv;
        argv.push_back(strdup(exe.c_str()));
        for (auto &a : e.args) argv.push_back(strdup(a.c_str()));
        if (!e.uses_stdin) argv.push_back(strdup(file.substr(dir.size() + 1).c_str()));
        argv.push_back(nullptr);
        alarm(120);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
    close(err_fd);
    close(in_fd);
    std::string out = Slurp(out_path), err = Slurp(err_path);
    unlink(out_path);
    unlink(err_path);
    unlink(in_path);
    std::error_code ignored;
    std::filesystem::remove_all(tmp_dir, ignored);

    std::ostringstream r;
    bool ok = true;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != e.exit_code) {
        ok = false;
        r << "  exit status " << code << ", expected " << e.exit_code << "\n";
    }
    std::vector<std::string> got = Split_Lines(out);
    // Every run starts with the banner; a file only lists it when it is the point of the test.
    const std::string banner = "TOVRA 2 clone -- ";
    bool expects_banner = !e.out.empty() && e.out[0].rfind(banner, 0) == 0;
    if (!expects_banner && !got.empty() && got[0].rfind(banner, 0) == 0) got.erase(got.begin());
    size_t n = std::max(got.size(), e.out.size());
    for (size_t i = 0; i < n; i++) {
        const std::string *g = i < got.size() ? &got[i] : nullptr;
        const std::string *x = i < e.out.size() ? &e.out[i] : nullptr;
        if (g && x && *g == *x) continue;
        ok = false;
        r << "  line " << (i + 1) << ": expected " << (x ? "[" + *x + "]" : "(nothing)") << "\n"
          << "           got      " << (g ? "[" + *g + "]" : "(nothing)") << "\n";
        break;
    }
    for (auto &want : e.err) {
        if (err.find(want) == std::string::npos) {
            ok = false;
            r << "  standard error lacks [" << want << "]\n";
        }
    }
    if (!ok) {
        std::string tail = err.size() > 600 ? err.substr(0, 600) + "..." : err;
        if (!tail.empty()) r << "  standard error:\n" << tail << "\n";
    }
    *report = r.str();
    return ok;
}

static void Collect(const std::string &dir, std::vector<std::string> *files) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *ent = readdir(d)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (ent->d_type == DT_DIR) Collect(path, files);
        else if (name.size() > 3 && name.substr(name.size() - 3) == ".tv") files->push_back(path);
    }
    closedir(d);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: golden-runner EXE DIR\n");
        return 2;
    }
    char resolved[4096];
    std::string exe = realpath(argv[1], resolved) ? resolved : argv[1];
    std::vector<std::string> files;
    Collect(argv[2], &files);
    std::sort(files.begin(), files.end());
    int passed = 0, failed = 0;
    for (auto &f : files) {
        std::string dir = f.substr(0, f.rfind('/'));
        std::string report;
        if (Run_One(exe, f, dir, &report)) passed++;
        else {
            failed++;
            printf("FAIL %s\n%s", f.c_str(), report.c_str());
        }
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
