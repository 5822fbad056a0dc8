// The console on a terminal. libedit reads and edits each line and keeps the history (saved
// under the user's home after every entry); Tab completes words of the root context. An entry
// that leaves a block, paren or braced string open goes on under the continuation prompt
// until it closes and is then run as one text. Ctrl-C only sets a flag: at the prompt it
// drops the text typed so far; while code runs, evaluation stops at its next step.
#include "host/terminal.h"

#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <strings.h>
#include <vector>

#include "core/context.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "host/console.h"

static const char *const Main_Prompt = ">> ";
static const char *const More_Prompt = ".. ";
static const char *Prompt_Now = Main_Prompt;

// --- open texts -------------------------------------------------------------

// Steps over a quoted string, a char literal's body or a braced text starting at p (on its
// opening character); gives where it ends, or null when the text ends first.
static const char *Skip_Quoted(const char *p, const char *end) {
    for (p++; p < end; p++) {
        if (*p == '^') p++;
        else if (*p == '"') return p + 1;
    }
    return nullptr;
}

static const char *Skip_Braced(const char *p, const char *end) {
    long depth = 0;
    for (; p < end; p++) {
        if (*p == '^') p++;
        else if (*p == '{') depth++;
        else if (*p == '}' && --depth == 0) return p + 1;
    }
    return nullptr;
}

// The body of a char literal after its #" : one character, perhaps escaped, then the quote.
static const char *Skip_Char_Literal(const char *p, const char *end) {
    if (p < end && *p == '"') return p + 1;
    if (p < end && *p == '^' && p + 1 < end && p[1] == '(') {
        const char *close = (const char *)memchr(p, ')', (size_t)(end - p));
        p = close ? close + 1 : end;
    } else {
        p += (p < end && *p == '^') ? 2 : 1;
    }
    if (p < end && *p == '"') p++;
    return p < end ? p : end;
}

bool Source_Left_Open(const char *text, size_t len) {
    const char *p = text, *end = text + len;
    long lists = 0;
    while (p < end) {
        char c = *p;
        if (c == ';') {
            while (p < end && *p != '\n') p++;
        } else if (c == '"') {
            p = Skip_Quoted(p, end);
            if (!p) return lists > 0;
        } else if (c == '{' || (c == '#' && p + 1 < end && p[1] == '{')) {
            p = Skip_Braced(c == '#' ? p + 1 : p, end);
            if (!p) return true;
        } else if (c == '#' && p + 1 < end && p[1] == '"') {
            p = Skip_Char_Literal(p + 2, end);
        } else {
            if (c == '[' || c == '(') lists++;
            else if (c == ']' || c == ')') {
                // a stray closer at the outer level ends the scanner's reading of the text
                if (lists == 0) return false;
                lists--;
            }
            p++;
        }
    }
    return lists > 0;
}

// --- Ctrl-C -----------------------------------------------------------------

// Set while an entry runs: the evaluator takes a Ctrl-C at its next step, so one still
// pending when more arrive means the code is stuck where the evaluator does not look.
static volatile sig_atomic_t Code_Running = 0;
static volatile sig_atomic_t Pending_Presses = 0;

// Only sets the flag (and writes, the one output a signal handler may do). While stuck code
// runs, the second press says what a third does: end the process as an interrupt would.
static void On_Interrupt(int) {
    if (Interrupt_Requested && Code_Running) {
        Pending_Presses = Pending_Presses + 1;
        if (Pending_Presses == 1) {
            static const char note[] = "\n** Still running: press Ctrl-C once more to end tovra-view\n";
            ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
            (void)written;
        } else {
            signal(SIGINT, SIG_DFL);
            raise(SIGINT);
        }
        return;
    }
    Pending_Presses = 0;
    Request_Interrupt();
}

static void Catch_Interrupts(bool on) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on ? On_Interrupt : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // no SA_RESTART: a read waiting for a key returns, so the prompt notices at once
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
}

// Waits until a key can be read; false when a Ctrl-C came first. The interrupt is let in
// only inside ppoll, so one that arrives just before the wait cannot be slept through (a
// Ctrl-C typed ahead may well come while the terminal is still in line mode).
bool Wait_For_Key() {
    sigset_t interrupt, open_mask;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &open_mask);
    sigdelset(&open_mask, SIGINT);
    bool key = false;
    while (!Interrupt_Requested) {
        struct pollfd wait_for = {STDIN_FILENO, POLLIN, 0};
        int ready = ppoll(&wait_for, 1, nullptr, &open_mask);
        if (ready > 0) {
            key = true;
            break;
        }
        if (ready < 0 && errno != EINTR) {
            key = true;  // let read report the fault
            break;
        }
    }
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    return key;
}

// libedit's key reader: one character from standard input, ending the line read when a
// Ctrl-C arrives (-1) or the input ends (0).
static int Read_Key(EditLine *, wchar_t *out) {
    char bytes[MB_LEN_MAX];
    size_t n = 0;
    for (;;) {
        if (!Wait_For_Key()) return -1;
        char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR && !Interrupt_Requested) continue;
            return -1;
        }
        bytes[n++] = c;
        mbstate_t state;
        memset(&state, 0, sizeof state);
        wchar_t wc;
        size_t used = mbrtowc(&wc, bytes, n, &state);
        if (used == (size_t)-2 && n < sizeof bytes) continue;
        // a byte the locale cannot read is passed on as itself
        *out = (used == (size_t)-1 || used == (size_t)-2) ? (wchar_t)(unsigned char)bytes[0] : wc;
        return 1;
    }
}

// --- completion -------------------------------------------------------------

static bool Word_Char(char c) {
    return !strchr(" \t\n\r[](){}\";/:'", c);
}

static std::vector<std::string> Root_Words_Starting(const std::string &prefix) {
    std::vector<std::string> found;
    Context *root = Root_Context;
    for (int32_t i = 0; root && i < root->count; i++) {
        const char *name = root->names[i];
        if (name && strncasecmp(name, prefix.c_str(), prefix.size()) == 0) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

static size_t Common_Length(const std::vector<std::string> &words) {
    size_t n = words[0].size();
    for (const std::string &w : words) {
        size_t k = 0;
        while (k < n && k < w.size() && w[k] == words[0][k]) k++;
        n = k;
    }
    return n;
}

static void List_Words(const std::vector<std::string> &words) {
    const size_t most = 200;
    size_t column = 0;
    fputc('\n', stdout);
    for (size_t i = 0; i < words.size() && i < most; i++) {
        if (column + words[i].size() + 2 > 78 && column > 0) {
            fputc('\n', stdout);
            column = 0;
        }
        column += (size_t)fprintf(stdout, "%s  ", words[i].c_str());
    }
    if (words.size() > most) fprintf(stdout, "\n... and %zu more", words.size() - most);
    fputc('\n', stdout);
}

// Tab: completes the word before the cursor from the root context; on a blank start it
// indents. Several candidates are completed as far as they agree, then listed.
static unsigned char Complete_Word(EditLine *el, int) {
    const LineInfo *line = el_line(el);
    const char *start = line->cursor;
    while (start > line->buffer && Word_Char(start[-1])) start--;
    std::string prefix(start, (size_t)(line->cursor - start));
    if (prefix.empty()) {
        if (start > line->buffer && start[-1] != ' ' && start[-1] != '\t' && start[-1] != '[' && start[-1] != '(')
            return CC_ERROR;
        el_insertstr(el, "    ");
        return CC_REFRESH;
    }
    std::vector<std::string> words = Root_Words_Starting(prefix);
    if (words.empty()) return CC_ERROR;
    size_t common = Common_Length(words);
    if (common > prefix.size()) {
        el_insertstr(el, words[0].substr(prefix.size(), common - prefix.size()).c_str());
        return CC_REFRESH;
    }
    if (words.size() == 1) return CC_NORM;
    List_Words(words);
    return CC_REDISPLAY;
}

// --- the loop ---------------------------------------------------------------

static char *Prompt(EditLine *) { return const_cast<char *>(Prompt_Now); }

static std::string History_Path() {
    const char *home = getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.tovra_history";
}

static void Run_Entry(const std::string &text) {
    Pending_Presses = 0;
    Code_Running = 1;
    try {
        Console_Evaluate(text.data(), text.size());
        Code_Running = 0;
    } catch (Interrupt_Jump &) {
        Code_Running = 0;
        Unwind_Flag = UNWIND_NONE;
        clearerr(stdin);
        fflush(stdout);
        // on a line of its own, after the ^C the terminal echoed
        fputs("\n** Interrupted (Ctrl-C)\n", stderr);
    }
}

int Run_Terminal_Console() {
    setlocale(LC_CTYPE, "");
    EditLine *el = el_init("tovra-view", stdin, stdout, stderr);
    History *history_list = history_init();
    if (!el || !history_list) return -1;
    HistEvent event;
    history(history_list, &event, H_SETSIZE, 1000);
    history(history_list, &event, H_SETUNIQUE, 1);
    std::string history_path = History_Path();
    // a missing or unreadable history file only means an empty history
    if (!history_path.empty()) history(history_list, &event, H_LOAD, history_path.c_str());
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_HIST, history, history_list);
    el_set(el, EL_PROMPT, Prompt);
    el_set(el, EL_GETCFN, Read_Key);
    el_set(el, EL_ADDFN, "tovra-complete", "complete a word of the root context", Complete_Word);
    el_set(el, EL_BIND, "^I", "tovra-complete", nullptr);
    el_source(el, nullptr);
    Catch_Interrupts(true);
    std::string pending;
    for (;;) {
        Prompt_Now = pending.empty() ? Main_Prompt : More_Prompt;
        Clear_Interrupt();
        // the terminal leaves line mode before the prompt shows, so keys typed as soon as
        // it shows are read by the editor, not by the terminal's own line discipline
        el_set(el, EL_PREP_TERM, 1);
        int count = 0;
        const char *got = el_gets(el, &count);
        if (!got) {
            if (Interrupt_Requested) {
                // Ctrl-C at a prompt drops what was typed for this entry
                pending.clear();
                fputc('\n', stdout);
                continue;
            }
            fputc('\n', stdout);
            break;
        }
        std::string line(got, (size_t)count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) {
            history(history_list, &event, H_ENTER, line.c_str());
            // an unwritable home is no error: the history then lasts for this session only
            if (!history_path.empty()) history(history_list, &event, H_SAVE, history_path.c_str());
        }
        if (pending.empty() && line.empty()) continue;
        pending += line;
        pending += '\n';
        if (Source_Left_Open(pending.data(), pending.size())) continue;
        Run_Entry(pending);
        pending.clear();
    }
    Catch_Interrupts(false);
    el_end(el);
    history_end(history_list);
    fflush(stdout);
    return 0;
}
