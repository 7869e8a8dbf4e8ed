# Sourced by run.sh and screenshots.sh: a sample extract served on 127.0.0.1, and a registry
# file of its own that points the update at it.

# serve_sample DIR [sampleextract options...]: generates a sample extract into DIR, serves it
# in the background; sets `server` (its process) and `url` (the archive's address).
serve_sample() {
    local dir=$1
    shift
    build/tools/sampleextract "$@" "$dir"
    build/tools/serve "$dir" > "$dir.url" 2> "$dir.serve.log" &
    server=$!
    for _ in $(seq 100); do
        [ -s "$dir.url" ] && break
        sleep 0.1
    done
    url="$(head -n 1 "$dir.url")baserad.zip"
}

# demo_registry FILE URL FOLDER: a registry file whose settings download from URL into FOLDER.
demo_registry() {
    cat > "$1" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Orvant\\Velmora]
"UpdateWebAddress"="$2"

[HKEY_CURRENT_USER\\Software\\Orvant\\Misc]
"ZELBDir00"="$3"
REG
}
