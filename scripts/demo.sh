# Sourced by run.sh, screenshots.sh and the update benchmarks: a sample extract served on
# 127.0.0.1, and a registry file of its own that points the update at it. The programs are
# taken from $build (default build/).

# serve_folder DIR: serves DIR in the background; sets `server` (its process) and `url` (the
# address of DIR/baserad.zip).
serve_folder() {
    local dir=$1
    "${build:-build}/tools/serve" "$dir" > "$dir.url" 2> "$dir.serve.log" &
    server=$!
    for _ in $(seq 100); do
        [ -s "$dir.url" ] && break
        sleep 0.1
    done
    url="$(head -n 1 "$dir.url")baserad.zip"
}

# serve_sample DIR [sampleextract options...]: generates a sample extract into DIR and serves it
# (serve_folder).
serve_sample() {
    local dir=$1
    shift
    "${build:-build}/tools/sampleextract" "$@" "$dir"
    serve_folder "$dir"
}

# sign_sample DIR KEYDIR: signs DIR/baserad.zip (DIR/baserad.zip.minisig) with a key pair made
# in KEYDIR without a password (never the user's ~/.minisign); sets `public_key` (the base64
# line of its .pub file).
sign_sample() {
    local dir=$1 keys=$2
    mkdir -p "$keys"
    minisign -G -W -f -p "$keys/publisher.pub" -s "$keys/publisher.key" > /dev/null
    minisign -S -s "$keys/publisher.key" -m "$dir/baserad.zip" \
        -t "Velmora sample extract, $(date -u +%Y-%m-%d)" > /dev/null
    public_key=$(sed -n 2p "$keys/publisher.pub")
}

# demo_registry FILE URL FOLDER [KEY]: a registry file whose settings download from URL into
# FOLDER, installing only archives signed by KEY when it is given.
demo_registry() {
    cat > "$1" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Orvant\\Velmora]
"UpdateWebAddress"="$2"
"UpdatePublicKey"="${4:-}"

[HKEY_CURRENT_USER\\Software\\Orvant\\Misc]
"ZELBDir00"="$3"
REG
}

# index_extract DIR [LISTING]: builds the production .MDX indexes of the tables in DIR that
# LISTING (default tools/listmdx.dat of this tree) names, one xbtool call per table with all its
# tags.
index_extract() {
    local dir=$1 listing=${2:-$(dirname "${BASH_SOURCE[0]}")/../tools/listmdx.dat}
    awk '!/^\// && NF >= 3 { tags[$1] = tags[$1] " --tag " $2 " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
         END { for (i = 1; i <= n; i++) print order[i] tags[order[i]] }' "$listing" |
        while read -r table args; do
            # shellcheck disable=SC2086
            "${build:-build}/xbase/xbtool" mdx "$dir/$table.DBF" $args > /dev/null
        done
}
