// An audit module for the dynamic loader (LD_AUDIT), used by make_startup_order.sh: protects the
// application library's text and read-only data as soon as the library is mapped, so the first
// touch of each page faults; the handler writes the page (as an offset from the load base) to
// $TRAP_OUT and opens the page again. This gives the pages a start touches one by one, which the
// resident set cannot (the kernel maps whole folios of the page cache). A measuring tool only: a
// system call handed a pointer into a page not yet touched fails instead of faulting.
//
// With TRAP_EXACT=1 the read-only data stays closed: each read opens its page for one
// instruction (single-stepped) and closes it again, and the first read of each 16-byte granule
// is written as its own offset. This names the data a start reads, not its neighbours on the
// same page; it is slow, and the text is then not trapped.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
static unsigned long base, lo_r, hi_r, lo_x, hi_x;
static int out = -1, exact;
static unsigned char* seen;  // exact mode: one bit per 16-byte granule of the data range
static unsigned long open_pages[64];
static volatile int open_count;
static void put(unsigned long v) {
    char buf[32]; int n = 0; char tmp[20]; int k = 0;
    do { tmp[k++] = "0123456789abcdef"[v & 15]; v >>= 4; } while (v);
    while (k) buf[n++] = tmp[--k];
    buf[n++] = '\n';
    write(out, buf, n);
}
static void handler(int sig, siginfo_t* si, void* ctx) {
    unsigned long addr = (unsigned long)si->si_addr, a = addr & ~4095UL;
    if (exact && addr >= lo_r && addr < hi_r) {
        unsigned long g = (addr - lo_r) >> 4;
        if (!(seen[g >> 3] & (1 << (g & 7)))) {
            seen[g >> 3] |= 1 << (g & 7);
            put(addr - base);
        }
        mprotect((void*)a, 4096, PROT_READ);
        int i = __sync_fetch_and_add(&open_count, 1);
        if (i < 64) open_pages[i] = a;
        ((ucontext_t*)ctx)->uc_mcontext.gregs[REG_EFL] |= 0x100;  // trap after this instruction
        return;
    }
    int prot;
    if (a >= lo_x && a < hi_x) prot = PROT_READ | PROT_EXEC;
    else if (a >= lo_r && a < hi_r) prot = PROT_READ;
    else { signal(SIGSEGV, SIG_DFL); return; }
    put(a - base);
    mprotect((void*)a, 4096, prot);
}
static void stepped(int sig, siginfo_t* si, void* ctx) {
    int n = __sync_lock_test_and_set(&open_count, 0);
    for (int i = 0; i < n && i < 64; ++i) mprotect((void*)open_pages[i], 4096, PROT_NONE);
    ((ucontext_t*)ctx)->uc_mcontext.gregs[REG_EFL] &= ~0x100L;
}
unsigned int la_version(unsigned int v) { return LAV_CURRENT; }
unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    if (!map->l_name || !strstr(map->l_name, "libApp.so")) return 0;
    base = map->l_addr;
    // TRAP_R=lo-hi (read-only data) and TRAP_X=lo-hi (text): addresses in the file's layout
    sscanf(getenv("TRAP_R"), "%lx-%lx", &lo_r, &hi_r); sscanf(getenv("TRAP_X"), "%lx-%lx", &lo_x, &hi_x);
    lo_r = (base + lo_r + 4095) & ~4095UL; hi_r = (base + hi_r) & ~4095UL;
    lo_x = (base + lo_x + 4095) & ~4095UL; hi_x = (base + hi_x) & ~4095UL;
    exact = getenv("TRAP_EXACT") && atoi(getenv("TRAP_EXACT"));
    out = open(getenv("TRAP_OUT"), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    struct sigaction sa = {0}; sa.sa_sigaction = handler; sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGSEGV, &sa, 0);
    if (exact) {
        seen = mmap(0, ((hi_r - lo_r) >> 7) + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        struct sigaction st = {0}; st.sa_sigaction = stepped; st.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGTRAP, &st, 0);
    }
    mprotect((void*)lo_r, hi_r - lo_r, PROT_NONE);
    if (!exact) mprotect((void*)lo_x, hi_x - lo_x, PROT_NONE);
    return 0;
}
