/*
 * Zelkor evaluator plug-ins: the interface for people who write their own.
 *
 * An evaluator decides what share of a test's mark a contestant's output
 * earns. It is a shared library (file name ending in ".so", in any letter
 * case) placed in the folder "~Judgers" beside the Zelkor programs. At
 * start-up Zelkor loads every such library once (dlopen, RTLD_NOW) and keeps
 * it loaded until it exits; a library that cannot be loaded, or that does not
 * export the function below, is left out without a message. The evaluator's
 * name, which a task's settings refer to, is the library's file name with its
 * extension and without its folder, e.g. "my_checker.so"; names are compared
 * ignoring the case of the letters a-z.
 *
 * The library exports one C function named exactly "Judge":
 *
 *   double Judge(const char16_t* ContestantFolder,
 *                const char16_t* JuryFolder,
 *                const char16_t* OutputFileList,
 *                const char16_t* ExamName,
 *                const char16_t** JudgeText);
 *
 * Every text is zero-terminated UTF-16 in the machine's byte order.
 *
 *   ContestantFolder  the folder in which the contestant's program has just
 *                     run for this test; its output file or files are there.
 *                     No trailing '/'.
 *   JuryFolder        the test's folder: the tasks folder, the task's name and
 *                     the test's name joined by '/', no trailing '/'. It holds
 *                     the test's input files and the expected output files,
 *                     which carry the same names as the output files.
 *                     The task's own folder is its parent: a task may keep a
 *                     checking program of its own there.
 *   OutputFileList    the task's output file setting exactly as stored: one
 *                     file name, or several separated by '|' (for example
 *                     "BAI1.OUT" or "A.OUT|B.OUT"). A contestant's program may
 *                     have written a file in another letter case than the
 *                     setting (tasks are often prepared on Windows); look it up
 *                     ignoring the case of ASCII letters.
 *   ExamName          the task's name.
 *   JudgeText         points to a variable that is NULL on entry. The
 *                     evaluator may store in it the address of a short text
 *                     (UTF-16, zero-terminated) explaining the score; Zelkor
 *                     shows it with the test's result. Lines are separated by
 *                     "\r\n". Leaving it NULL gives an empty text.
 *
 * Result: the fraction of the test's mark the output earns, normally from 0
 * (nothing) to 1 (the full mark). Zelkor multiplies the test's mark by it and
 * does no range check: a negative result gives a negative score, a result
 * above 1 a score above the mark.
 *
 * When the evaluator itself fails, so that it cannot say what the output is
 * worth (its checking program is missing, does not compile, crashes, runs
 * out of time or reports its own failure, as testlib's FAIL does; the
 * expected answer cannot be read), it returns ZELKOR_JUDGE_FAILED, a NaN,
 * and stores in JudgeText a text that says what failed. A NaN can never be a
 * score, so no evaluator written before this rule gives it by accident.
 * Zelkor then does not score the contestant's output at all: the
 * contestant's result for the task becomes a judging failure ("⚠", state
 * jsFailure) whose text names the evaluator, the test and the evaluator's
 * text, the contestant's total counts nothing for it, and judging goes on
 * with the next contestant or task. An infinite result, or a mark times the
 * result that is not a finite number, is treated the same way: a NaN or an
 * infinity never reaches a score or a total.
 *
 * Lifetime of the text: Zelkor copies the text as soon as Judge returns and
 * never frees or keeps the pointer. Return the address of storage the library
 * keeps, for example a thread_local std::u16string that the next call
 * overwrites; never the address of a local variable.
 *
 * Calls: Judge is called on one thread, one call at a time, once for every
 * test on which the contestant's program ended normally (exit code 0). It
 * runs with the grader's rights, so it must treat the contestant's files as
 * hostile: do not follow symbolic links from the contestant's folder, do not
 * open anything but regular files there, and never read a whole file of
 * unknown size into memory. A C++ exception or a crash inside Judge is not
 * caught by a C interface: catch everything inside and report it as a score
 * of 0 with a text.
 *
 * Evaluators that run programs of their own (a task's checking program, for
 * one) may also export the optional function "JudgeSandbox":
 *
 *   void JudgeSandbox(const ZelkorSandbox* Sandbox);
 *
 * Zelkor calls it right before each call of Judge. While security mode is on
 * Sandbox points to the confinement of that call, otherwise it is NULL; after
 * Judge returns Zelkor calls it again with NULL. The pointer is valid only
 * until then. Programs started under the sandbox may read (and run) the
 * test's folder, the contestant's folder and the task's checking programs,
 * may read the read-only system folders, and may write, connect, or signal
 * nothing; their standard files must be opened before the sandbox applies.
 *
 *   allow_read(context, path)  lets the programs also read and run `path`
 *                              (UTF-8; a file, or a folder with everything
 *                              below it) until Judge returns, e.g. a program
 *                              the evaluator compiled. NULL on success, else
 *                              a text saying why, valid until the next call.
 *   prepare(context)           before each fork of a program; NULL or a text
 *                              as above. Not async-signal-safe.
 *   apply_in_child(context)    in the child, after fork and before exec;
 *                              0, or an errno value when the program must
 *                              not run. Only async-signal-safe calls inside.
 *
 * An evaluator that starts programs without honouring Sandbox leaves them
 * unconfined while security mode is on.
 *
 * A minimal evaluator (g++ -shared -fPIC -o ~Judgers/always.so always.cc):
 *
 *   #include <zelkor/judge.h>
 *   ZELKOR_JUDGE_EXPORT double Judge(const char16_t*, const char16_t*,
 *                                    const char16_t*, const char16_t*,
 *                                    const char16_t** JudgeText) {
 *     static const char16_t kText[] = u"Luôn đúng";
 *     *JudgeText = kText;
 *     return 1.0;
 *   }
 */
#ifndef ZELKOR_JUDGE_H_
#define ZELKOR_JUDGE_H_

#ifdef __cplusplus
#define ZELKOR_JUDGE_EXTERN_C extern "C"
#else
#include <uchar.h>
#define ZELKOR_JUDGE_EXTERN_C
#endif

/* Marks the export visible even when the library is built with
   -fvisibility=hidden. */
#define ZELKOR_JUDGE_EXPORT ZELKOR_JUDGE_EXTERN_C __attribute__((visibility("default")))

/* The result of an evaluator that failed (see above): a quiet NaN. */
#define ZELKOR_JUDGE_FAILED (__builtin_nan(""))

/* The name Zelkor looks the function up by (dlsym). */
#define ZELKOR_JUDGE_SYMBOL "Judge"

/* Type of the export, for those who load evaluators themselves. */
typedef double (*TJudgeFunc)(const char16_t* ContestantFolder,
                             const char16_t* JuryFolder,
                             const char16_t* OutputFileList,
                             const char16_t* ExamName,
                             const char16_t** JudgeText);

/* The confinement handed to JudgeSandbox. */
typedef struct ZelkorSandbox {
  void* context;
  const char* (*allow_read)(void* context, const char* path);
  const char* (*prepare)(void* context);
  int (*apply_in_child)(void* context);
} ZelkorSandbox;

/* The optional export's name and type. */
#define ZELKOR_JUDGE_SANDBOX_SYMBOL "JudgeSandbox"
typedef void (*TJudgeSandboxFunc)(const ZelkorSandbox* Sandbox);

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder,
                                 const char16_t* JuryFolder,
                                 const char16_t* OutputFileList,
                                 const char16_t* ExamName,
                                 const char16_t** JudgeText);

#endif /* ZELKOR_JUDGE_H_ */
