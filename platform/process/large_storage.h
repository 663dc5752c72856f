#pragma once
// Static storage for a large object of which a run uses a few bytes: put
// after all the small static variables, the C library's among them, rather
// than among them. In between, its untouched bytes would push the small
// variables a run writes anyway onto pages of their own, each an extra page
// fault at every start; after them, its first bytes share the last page the
// small ones use, and the pages of it never written are never given.
//
// On x86-64 the linker places the large-data section (.lbss, zero-filled
// like .bss) after .bss; elsewhere the object stays in .bss as before.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define QUORVEX_LARGE_STORAGE [[gnu::section(".lbss")]]
#else
#define QUORVEX_LARGE_STORAGE
#endif
