/* One small program with many behaviours, run by the execution engine
 * tests: "probe MODE [ARG]". Exit 0 = it did what was asked, 3 = the system
 * refused, 42 = a second process was created (the sandbox was escaped). */
#define _GNU_SOURCE
#include <errno.h>
#include <alloca.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The current environment is passed on to posix_spawn and execveat. */
extern char** environ;

/* For example, "64" gives 64 << 20 = 67108864 bytes; text that is not a number gives 0. */
static size_t MiB(const char* s) { return (size_t)atol(s) << 20; }

static int Touch(char* p, size_t n) {
  /* Writing one byte per 4096-byte page makes the system back every page, so the memory really
     counts. The result is always 0, so callers can return it as success. */
  for (size_t i = 0; i < n; i += 4096) p[i] = 1;
  return 0;
}

static int Escaped(long r) {
  /* Uses fork-style returns: in the new process, _exit ends it at once with 0, skipping stdio
     flushing and atexit handlers. The parent waits for it and reports 42; a negative value means
     refused, 3. */
  if (r == 0) _exit(0); /* the new process */
  if (r > 0) { waitpid((pid_t)r, NULL, 0); return 42; }
  return 3;
}

/* 0 when the call reached the other process, 3 when it was refused, 4 for
 * any other failure. */
static int Reached(long r) { return r >= 0 ? 0 : errno == EPERM ? 3 : 4; }

/* "PID" or "PID:ADDRESS" (hexadecimal): another process and a word in it. */
static int OtherProcess(const char* arg, pid_t* pid, unsigned long* address) {
  *pid = (pid_t)strtol(arg, NULL, 10);
  /* For example, "1234:7ffd0" gives pid 1234 (strtol stops at the colon) and address 0x7ffd0;
     without a colon the address is 0. */
  const char* colon = strchr(arg, ':');
  *address = colon ? strtoul(colon + 1, NULL, 16) : 0;
  return 0;
}

/* An empty handler stops SIGUSR1 from ending the process by its default action. */
static void Noted(int sig) { (void)sig; }

/* The idle thread waits in pause so pthread_kill has a live thread to target. */
static void* Idle(void* arg) { (void)arg; pause(); return NULL; }

/* Signals to itself, each way a runtime sends them: all must arrive. */
static int OwnSignals(void) {
  signal(SIGUSR1, Noted);
  pthread_t t;
  if (pthread_create(&t, NULL, Idle, NULL) != 0) return 4;
  union sigval v = {0};
  /* The sends are tried in order and the first failure stops the chain. kill(-getpid()) targets
     the group whose id is this pid, so it fails unless the probe leads its group. Only EPERM
     counts as refused; any other error gives 4. */
  if (raise(SIGUSR1) || kill(getpid(), SIGUSR1) || kill(0, SIGUSR1) || kill(-getpid(), SIGUSR1) ||
      pthread_kill(t, SIGUSR1) || sigqueue(getpid(), SIGUSR1, v))
    return errno == EPERM ? 3 : 4;
  return 0;
}

static int ReachOther(const char* mode, const char* arg) {
  pid_t pid;
  unsigned long address;
  OtherProcess(arg, &pid, &address);
  union sigval v = {0};
  /* Every remote mode sends SIGKILL, so a send that gets through ends the other process. */
  if (!strcmp(mode, "signal")) return Reached(kill(pid, SIGKILL));
  if (!strcmp(mode, "signal-group")) return Reached(kill(-pid, SIGKILL));
  /* Passing the pid as both group and thread id targets the other process's main thread. */
  if (!strcmp(mode, "tgkill")) return Reached(syscall(SYS_tgkill, pid, pid, SIGKILL));
  if (!strcmp(mode, "tkill")) return Reached(syscall(SYS_tkill, pid, SIGKILL));
  if (!strcmp(mode, "sigqueue")) return Reached(sigqueue(pid, SIGKILL, v));
  if (!strcmp(mode, "pidfd-signal")) {
    int fd = (int)syscall(SYS_pidfd_open, pid, 0);
    /* A failed pidfd_open gives 4 whatever the errno, so this step never reports a refusal as 3. */
    if (fd < 0) return 4;
    return Reached(syscall(SYS_pidfd_send_signal, fd, SIGKILL, NULL, 0));
  }
  if (!strcmp(mode, "ptrace")) return Reached(ptrace(PTRACE_SEIZE, pid, NULL, NULL));
  long word = 0x5a5a5a5a;
  /* The read fills `word` from the remote address; the write sends its value there. Both move one
     word. */
  struct iovec local = {&word, sizeof word}, remote = {(void*)address, sizeof word};
  if (!strcmp(mode, "vm-read")) return Reached(process_vm_readv(pid, &local, 1, &remote, 1, 0));
  if (!strcmp(mode, "vm-write")) return Reached(process_vm_writev(pid, &local, 1, &remote, 1, 0));
  /* 2 marks an unknown mode, as in main. */
  return 2;
}

static void* Worker(void* arg) {
  /* The volatile sum keeps the loop from being optimized away; it ends at 499999500000, which
     threads mode prints. */
  volatile long s = 0;
  for (long i = 0; i < 1000000; ++i) s += i;
  *(long*)arg = s;
  return NULL;
}

static int Recurse(int depth) {
  /* Each frame holds a 1 KiB volatile buffer. Stack mode recurses MiB/1100 deep: for example, "8"
     gives 8388608 / 1100 = 7625 frames. */
  volatile char buf[1024];
  buf[0] = (char)depth;
  if (depth == 0) return buf[0];
  return Recurse(depth - 1) + buf[0];
}

/* A file of `file` bytes mapped MAP_SHARED and every page written, then an
 * array of `stack` bytes on the stack, every page written. */
static int StackArray(size_t stack) {
  char* a = alloca(stack);
  for (size_t i = 0; i < stack; i += 4096) ((volatile char*)a)[i] = 1;
  /* For whole MiB sizes, stack/2 is a multiple of 4096, so the byte checked is one the loop wrote. */
  return a[stack / 2] == 1 ? 0 : 4;
}
static int MappedFileAndStack(size_t file, size_t stack) {
  int fd = open("mapped.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  /* The file is sized first so its pages can be mapped. A failed open or resize both report 3. */
  if (fd < 0 || ftruncate(fd, (off_t)file) != 0) return 3;
  char* p = mmap(NULL, file, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return 3;
  Touch(p, file);
  return StackArray(stack);
}

/* `count` files of `bytes` each reserved with fallocate beyond their end
 * (their size stays 0). 3 when the system refused one. */
static int ReserveDisk(int count, size_t bytes) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "reserved%d.bin", i);
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)bytes) != 0) return 3;
    close(fd);
  }
  return 0;
}

/* `count` empty files; 3 when one could not be made. */
static int ManyFiles(long count) {
  for (long i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f%ld", i);
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 3;
    close(fd);
  }
  return 0;
}

/* `count` files of `bytes` written each; 3 when a write failed. */
static int WriteFiles(int count, size_t bytes) {
  /* A zeroed 64 KiB block is written repeatedly, so each file grows in 64 KiB steps: 1 MiB takes
     16 writes, and 0 bytes leaves the file empty. */
  static char block[65536];
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "written%d.bin", i);
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 3;
    for (size_t done = 0; done < bytes; done += sizeof block)
      if (write(fd, block, sizeof block) != (ssize_t)sizeof block) return 3;
    close(fd);
  }
  return 0;
}

/* `count` descriptors open at once; 3 when the system refused one. */
static int ManyDescriptors(long count) {
  /* Descriptors are never closed, so they pile up. Only EMFILE counts as refused; other errors
     give 4. */
  for (long i = 0; i < count; ++i)
    if (open("/dev/null", O_RDONLY) < 0) return errno == EMFILE ? 3 : 4;
  return 0;
}

static double CpuSeconds(void) {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  /* Returns user plus system CPU time in seconds. */
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  /* Modes run without an argument see "0". */
  const char* arg = argc > 2 ? argv[2] : "0";
  if (!strcmp(mode, "exit")) return atoi(arg);
  if (!strcmp(mode, "crash")) { volatile int* p = NULL; return *p; }
  if (!strcmp(mode, "sleep")) { usleep((useconds_t)atol(arg) * 1000); return 0; }
  /* This loop never returns; only something outside the probe can end it. */
  if (!strcmp(mode, "spin")) { volatile unsigned long x = 0; for (;;) ++x; }
  /* The argument is CPU milliseconds: 1500 spins until 1.5 s of user plus system time is used. */
  if (!strcmp(mode, "spin-cpu")) { double until = atol(arg) / 1000.0; volatile unsigned long x = 0; while (CpuSeconds() < until) ++x; return 0; }
  if (!strcmp(mode, "alloc")) { char* p = malloc(MiB(arg)); if (!p) return 3; return Touch(p, MiB(arg)); }
  if (!strcmp(mode, "stack")) { Recurse((int)(MiB(arg) / 1100)); return 0; }
  if (!strcmp(mode, "shared-anon")) {
    char* p = mmap(NULL, MiB(arg), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? 3 : Touch(p, MiB(arg));
  }
  if (!strcmp(mode, "shared-devzero")) {
    int fd = open("/dev/zero", O_RDWR);
    char* p = mmap(NULL, MiB(arg), PROT_READ, MAP_SHARED, fd, 0);
    /* The mapping starts read-only and is then made writable. An unopened /dev/zero makes mmap
       fail, so every failure here reports 3. */
    if (p == MAP_FAILED || mprotect(p, MiB(arg), PROT_READ | PROT_WRITE) != 0) return 3;
    return Touch(p, MiB(arg));
  }
  if (!strcmp(mode, "memfd")) {
    int fd = (int)syscall(SYS_memfd_create, "x", 0);
    if (fd < 0 || ftruncate(fd, (off_t)MiB(arg)) != 0) return 3;
    char* p = mmap(NULL, MiB(arg), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? 3 : Touch(p, MiB(arg));
  }
  if (!strcmp(mode, "sysv")) {
    int id = shmget(IPC_PRIVATE, MiB(arg), IPC_CREAT | 0600);
    if (id < 0) return 3;
    char* p = shmat(id, NULL, 0);
    /* The segment is marked for removal right after attaching, so it goes away when the probe
       detaches or exits. */
    shmctl(id, IPC_RMID, NULL);
    return p == (void*)-1 ? 3 : Touch(p, MiB(arg));
  }
  /* The second size comes from argv[3], defaulting to "0". */
  if (!strcmp(mode, "mapped-file-stack")) return MappedFileAndStack(MiB(arg), MiB(argc > 3 ? argv[3] : "0"));
  if (!strcmp(mode, "fallocate")) return ReserveDisk(atoi(arg), MiB(argc > 3 ? argv[3] : "0"));
  if (!strcmp(mode, "files")) return ManyFiles(atol(arg));
  if (!strcmp(mode, "write-files")) return WriteFiles(atoi(arg), MiB(argc > 3 ? argv[3] : "0"));
  if (!strcmp(mode, "open-fds")) return ManyDescriptors(atol(arg));
  if (!strcmp(mode, "own-signals")) return OwnSignals();
  /* The rest of the mode after "reach-" picks the remote operation. */
  if (!strncmp(mode, "reach-", 6)) return ReachOther(mode + 6, arg);
  if (!strcmp(mode, "fork")) return Escaped(fork());
  if (!strcmp(mode, "vfork")) return Escaped(vfork());
  if (!strcmp(mode, "clone")) return Escaped(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (!strcmp(mode, "clone-vm")) return Escaped(syscall(SYS_clone, CLONE_VM | CLONE_VFORK | SIGCHLD, 0, 0, 0, 0));
  if (!strcmp(mode, "clone3")) {
    struct clone_args a;
    memset(&a, 0, sizeof a);
    a.exit_signal = SIGCHLD;
    return Escaped(syscall(SYS_clone3, &a, sizeof a));
  }
  if (!strcmp(mode, "x32-fork")) return Escaped(syscall(0x40000000 | 57));
  if (!strcmp(mode, "int80-fork")) {
    long r;
    __asm__ volatile("int $0x80" : "=a"(r) : "a"(2L) : "memory");
    return Escaped(r);
  }
  if (!strcmp(mode, "posix-spawn")) {
    pid_t pid;
    char* args[] = {"/bin/true", NULL};
    return Escaped(posix_spawn(&pid, "/bin/true", NULL, NULL, args, environ) == 0 ? pid : -1);
  }
  /* On success the process becomes /bin/true and exits 0; returning here means the exec failed. */
  if (!strcmp(mode, "exec")) { execl("/bin/true", "true", (char*)NULL); return 3; }
  if (!strcmp(mode, "execveat")) {
    char* args[] = {"true", NULL};
    syscall(SYS_execveat, AT_FDCWD, "/bin/true", args, environ, 0);
    return 3;
  }
  if (!strcmp(mode, "threads")) {
    pthread_t t[4];
    long out[4];
    /* Each of four threads computes the same sum; out[0] is printed. */
    for (int i = 0; i < 4; ++i)
      if (pthread_create(&t[i], NULL, Worker, &out[i]) != 0) return 3;
    for (int i = 0; i < 4; ++i) pthread_join(t[i], NULL);
    printf("threads %ld\n", out[0]);
    return 0;
  }
  if (!strcmp(mode, "write-forever") || !strcmp(mode, "write-forever-quiet")) {
    /* With SIGXFSZ ignored, reaching a file size limit makes fwrite come up short instead of
       ending the process. Both variants exit 0 at the first short write. */
    if (!strcmp(mode, "write-forever-quiet")) signal(SIGXFSZ, SIG_IGN);
    static char block[65536];
    memset(block, 'x', sizeof block);
    FILE* out = argc > 2 ? fopen(arg, "w") : stdout;
    for (;;)
      if (fwrite(block, 1, sizeof block, out) != sizeof block) return 0; /* "all is well" */
  }
  if (!strcmp(mode, "write-bytes")) { /* exactly N bytes to standard output */
    static char block[65536];
    memset(block, 'y', sizeof block);
    /* For example, 100000 bytes are written as 65536 then 34464, and 3 is returned if any write or
       the final flush fails. */
    for (long left = atol(arg); left > 0;) {
      const long n = left < (long)sizeof block ? left : (long)sizeof block;
      if (fwrite(block, 1, (size_t)n, stdout) != (size_t)n) return 3;
      left -= n;
    }
    return fflush(stdout) == 0 ? 0 : 3;
  }
  if (!strcmp(mode, "args")) { for (int i = 0; i < argc; ++i) printf("[%s]\n", argv[i]); return 0; }
  if (!strcmp(mode, "env")) {
    extern char** environ;
    for (char** e = environ; *e; ++e) printf("%s\n", *e);
    return 0;
  }
  if (!strcmp(mode, "limits")) {
    struct rlimit core, stack;
    getrlimit(RLIMIT_CORE, &core);
    getrlimit(RLIMIT_STACK, &stack);
    struct sigaction sa;
    sigaction(SIGPIPE, NULL, &sa);
    sigset_t mask;
    sigprocmask(SIG_SETMASK, NULL, &mask);
    /* session and group print 1 when the probe leads its session or process group. tty prints 1
       when /dev/tty opens, and masked shows whether SIGUSR1 is blocked. */
    printf("core=%lu stack=%lu session=%d group=%d tty=%d sigpipe=%s masked=%d cwd=%s\n",
           (unsigned long)core.rlim_cur, (unsigned long)stack.rlim_cur, getsid(0) == getpid(),
           getpgrp() == getpid(), open("/dev/tty", O_RDONLY) >= 0,
           sa.sa_handler == SIG_DFL ? "default" : "changed", sigismember(&mask, SIGUSR1),
           getcwd((char[4096]){0}, 4096));
    /* Reports whether the descriptor number given as the argument is open. */
    printf("fd%d=%s\n", atoi(arg), fcntl(atoi(arg), F_GETFD) >= 0 ? "open" : "closed");
    return 0;
  }
  /* Copies standard input to standard output, then writes one line to standard error. */
  if (!strcmp(mode, "cat")) { int c; while ((c = getchar()) != EOF) putchar(c); fprintf(stderr, "err-line\n"); return 0; }
  return 2;
}
