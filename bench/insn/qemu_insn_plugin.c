/* SPDX-License-Identifier: Apache-2.0 */
/*
 * An instruction counter for qemu-user (TCG plugin interface, version 1):
 * every translation block, when translated, gets an inline addition of its
 * instruction count to one 64-bit total, so the count costs one add per
 * executed block and no call. The total is printed at exit:
 *
 *   qemu-aarch64 -plugin libqemu_insn_plugin.so[,out=FILE] PROGRAM...
 *
 * prints "insns N" to FILE (appended), or to stderr when no FILE is given.
 * With blocks=FILE it also writes, for every block that ran, one line
 * "ADDRESS INSTRUCTIONS RUNS" (hexadecimal guest address), where a profile
 * (bench/insn/profile_arm64.sh) finds out which functions the count is in.
 *
 * The counter is exact for code that runs each block to its end; a block
 * left part way by a fault is counted whole. It is one counter for all
 * threads, which the programs it counts here do not start.
 *
 * No plugin header ships with the emulator, so the part of the interface
 * used here is declared below: the emulator resolves these functions from
 * its own executable when it loads the plugin, and checks
 * qemu_plugin_version against the versions it supports.
 */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;

typedef struct qemu_info_t {
    const char *target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

struct qemu_plugin_tb;

enum qemu_plugin_op {
    QEMU_PLUGIN_INLINE_ADD_U64,
};

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t executed;
static char out_path[4096];
static char blocks_path[4096];

/* One per translation, for blocks=FILE: a block translated again (after a
 * flush) gets a second record with the same address. */
struct block {
    struct block *next;
    uint64_t vaddr;
    uint64_t insns;
    uint64_t runs;
};
static struct block *blocks;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    size_t insns = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, insns);
    if (blocks_path[0] == '\0') return;
    struct block *b = calloc(1, sizeof *b);
    if (b == NULL) return;
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->insns = insns;
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->runs, 1);
}

static void write_blocks(void) {
    FILE *out = fopen(blocks_path, "w");
    if (out == NULL) {
        fprintf(stderr, "qemu_insn_plugin: cannot write %s\n", blocks_path);
        return;
    }
    for (const struct block *b = blocks; b != NULL; b = b->next)
        if (b->runs != 0)
            fprintf(out, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", b->vaddr, b->insns, b->runs);
    fclose(out);
}

static void report_total(qemu_plugin_id_t id, void *userdata) {
    char line[64];
    (void)id;
    (void)userdata;
    if (blocks_path[0] != '\0') write_blocks();
    snprintf(line, sizeof line, "insns %" PRIu64 "\n", executed);
    if (out_path[0] != '\0') {
        FILE *out = fopen(out_path, "a");
        if (out != NULL) {
            fputs(line, out);
            if (fclose(out) == 0) return;
        }
    }
    fputs(line, stderr);
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                      char **argv) {
    (void)info;
    for (int i = 0; i < argc; i++) {
        char *path = strncmp(argv[i], "out=", 4) == 0      ? out_path
                     : strncmp(argv[i], "blocks=", 7) == 0 ? blocks_path
                                                           : NULL;
        const char *value = strchr(argv[i], '=');
        if (path == NULL || strlen(value + 1) >= sizeof out_path) {
            fprintf(stderr, "qemu_insn_plugin: unknown or too long argument '%s'\n", argv[i]);
            return -1;
        }
        strcpy(path, value + 1);
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, report_total, NULL);
    return 0;
}
