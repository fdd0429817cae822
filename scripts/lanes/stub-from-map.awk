# SPDX-License-Identifier: Apache-2.0
# awk -v arch=ARCH -v api=LEVEL -v c=STUB.c -v script=STUB.map -v levels=LEVELS.txt \
#     -f stub-from-map.awk LIB.map.txt
#
# Makes the source of a stub library from one of Android's symbol maps, as the
# NDK makes its stubs: every symbol that the map's tags admit for the
# architecture (arm, arm64, x86, x86_64, riscv64) and the API level, in its
# version node, as an empty function or (tag "var") an object. Left out are
# private nodes (names ending in _PRIVATE or _PLATFORM), symbols tagged for
# other architectures, symbols introduced after the level, and symbols only for
# the platform, APEXes or vendor LL-NDK users (platform-only, apex, systemapi,
# llndk): the public surface a library at that level may count on.
# LEVELS.txt gets "symbol<TAB>first level" for every symbol kept ("any" when
# the map gives none), for the table of what a library calls.
function tag_value(tags, key,    n, i, parts, kv) {
    n = split(tags, parts, /[ \t]+/)
    for (i = 1; i <= n; i++) {
        if (split(parts[i], kv, "=") == 2 && kv[1] == key) return kv[2]
    }
    return ""
}

function has_word(tags, word,    n, i, parts) {
    n = split(tags, parts, /[ \t]+/)
    for (i = 1; i <= n; i++) if (parts[i] == word) return 1
    return 0
}

# The level a tag list names for this architecture, "" for none.
function introduced(tags,    value) {
    value = tag_value(tags, "introduced-" arch)
    if (value == "") value = tag_value(tags, "introduced")
    if (value != "" && value !~ /^[0-9]+$/) {
        printf "%s:%d: introduced=%s is no API level\n", FILENAME, FNR, value > "/dev/stderr"
        failed = 1
        exit 1
    }
    return value
}

# Tags name architectures when a symbol exists only on some.
function in_arch(tags,    names, n, i, parts, any) {
    n = split(tags, parts, /[ \t]+/)
    any = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] ~ /^(arm|arm64|x86|x86_64|riscv64)$/) {
            any = 1
            if (parts[i] == arch) return 1
        }
    }
    return !any
}

function for_others(tags) {
    return has_word(tags, "platform-only") || has_word(tags, "apex") ||
        has_word(tags, "systemapi") || has_word(tags, "llndk")
}

BEGIN {
    node = ""
    first_node = 1
    printf "/* Made by stub-from-map.awk for %s at API level %s. */\n", arch, api > c
}

# A node opens: "NAME {" with its tags after "#".
/^[A-Za-z0-9_]+[ \t]*\{/ {
    node = $1
    sub(/\{.*/, "", node)
    node_tags = ""
    if (index($0, "#")) node_tags = substr($0, index($0, "#") + 1)
    level = introduced(node_tags)
    node_kept = node !~ /_(PRIVATE|PLATFORM)$/ && !for_others(node_tags) && in_arch(node_tags) &&
        (level == "" || level + 0 <= api + 0)
    node_level = level
    if (node_kept) {
        printf "%s {\n  global:\n", node > script
    }
    next
}

/^[ \t]*}/ {
    if (node_kept) {
        parent = $0
        sub(/^[ \t]*}[ \t]*/, "", parent)
        sub(/;.*/, "", parent)
        if (first_node) printf "  local:\n    *;\n" > script
        first_node = 0
        # A parent that the stub leaves out is not named.
        if (parent != "" && (parent in kept_nodes)) printf "} %s;\n", parent > script
        else printf "};\n" > script
        kept_nodes[node] = 1
    }
    node = ""
    next
}

# A symbol: "name;" with its tags after "#". "global:", "local:" and "*;"
# are the nodes' own syntax.
node != "" && /^[ \t]+[A-Za-z_][A-Za-z0-9_]*;/ {
    if (!node_kept) next
    name = $1
    sub(/;.*/, "", name)
    tags = ""
    if (index($0, "#")) tags = substr($0, index($0, "#") + 1)
    if (!in_arch(tags) || for_others(tags)) next
    level = introduced(tags)
    if (level == "") level = node_level
    if (level != "" && level + 0 > api + 0) next
    printf "    %s;\n", name > script
    if (has_word(tags, "var")) printf "int %s;\n", name > c
    else if (has_word(tags, "weak")) printf "__attribute__((weak)) void %s(void) {}\n", name > c
    else printf "void %s(void) {}\n", name > c
    printf "%s\t%s\n", name, level == "" ? "any" : level > levels
    next
}
