// An audit module for the dynamic loader (LD_AUDIT), used by make_startup_order.sh: protects the
// application library's text and read-only data as soon as the library is mapped, so the first
// touch of each page faults; the handler writes the page (as an offset from the load base) to
// $TRAP_OUT and opens the page again. This gives the pages a start touches one by one, which the
// resident set cannot (the kernel maps whole folios of the page cache). A measuring tool only: a
// system call handed a pointer into a page not yet touched fails instead of faulting.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
static unsigned long base, lo_r, hi_r, lo_x, hi_x;
static int out = -1;
static void handler(int sig, siginfo_t* si, void* ctx) {
    unsigned long a = (unsigned long)si->si_addr & ~4095UL;
    int prot;
    if (a >= lo_x && a < hi_x) prot = PROT_READ | PROT_EXEC;
    else if (a >= lo_r && a < hi_r) prot = PROT_READ;
    else { signal(SIGSEGV, SIG_DFL); return; }
    char buf[32]; int n = 0; unsigned long v = a - base; char tmp[20]; int k = 0;
    do { tmp[k++] = "0123456789abcdef"[v & 15]; v >>= 4; } while (v);
    while (k) buf[n++] = tmp[--k];
    buf[n++] = '\n';
    write(out, buf, n);
    mprotect((void*)a, 4096, prot);
}
unsigned int la_version(unsigned int v) { return LAV_CURRENT; }
unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    if (!map->l_name || !strstr(map->l_name, "libApp.so")) return 0;
    base = map->l_addr;
    // TRAP_R=lo-hi (read-only data) and TRAP_X=lo-hi (text): addresses in the file's layout
    sscanf(getenv("TRAP_R"), "%lx-%lx", &lo_r, &hi_r); sscanf(getenv("TRAP_X"), "%lx-%lx", &lo_x, &hi_x);
    lo_r = (base + lo_r + 4095) & ~4095UL; hi_r = (base + hi_r) & ~4095UL;
    lo_x = (base + lo_x + 4095) & ~4095UL; hi_x = (base + hi_x) & ~4095UL;
    out = open(getenv("TRAP_OUT"), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    struct sigaction sa = {0}; sa.sa_sigaction = handler; sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGSEGV, &sa, 0);
    mprotect((void*)lo_r, hi_r - lo_r, PROT_NONE);
    mprotect((void*)lo_x, hi_x - lo_x, PROT_NONE);
    return 0;
}
