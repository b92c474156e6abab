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

/* The name Zelkor looks the function up by (dlsym). */
#define ZELKOR_JUDGE_SYMBOL "Judge"

/* Type of the export, for those who load evaluators themselves. */
typedef double (*TJudgeFunc)(const char16_t* ContestantFolder,
                             const char16_t* JuryFolder,
                             const char16_t* OutputFileList,
                             const char16_t* ExamName,
                             const char16_t** JudgeText);

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder,
                                 const char16_t* JuryFolder,
                                 const char16_t* OutputFileList,
                                 const char16_t* ExamName,
                                 const char16_t** JudgeText);

#endif /* ZELKOR_JUDGE_H_ */
