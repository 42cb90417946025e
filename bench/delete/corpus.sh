# Sourced by the delete benchmarks: a corpus of files installed on this
# machine, text and binaries, which compress as people's files do.
# Text: man pages and package documents, unpacked (archivers' own documents
# left out). Libraries: shared and static libraries over 64 KiB.
make_corpus() {  # dir text-MiB library-MiB
  local dir=$1 text_cap=$(($2 * 1048576)) lib_cap=$(($3 * 1048576)) sum=0 n=0 f out s
  mkdir -p "$dir/text"
  while IFS= read -r f; do
    ((sum < text_cap)) || break
    out="$dir/text/$(printf '%05d' $n)-$(basename "${f%.gz}").txt"
    case $f in
      *.gz) zcat -- "$f" >"$out" 2>/dev/null || { rm -f "$out"; continue; } ;;
      *) cp -- "$f" "$out" ;;
    esac
    sum=$((sum + $(stat -c %s "$out"))) n=$((n + 1))
  done < <( (find /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 \
               -name '*.gz'
             find /usr/share/doc -type f \( -name '*.gz' -o -name 'README*' -o -name '*.txt' -o -name copyright \) \
               -not -name '*.pdf.gz' -not -name '*.dvi.gz' |
               grep -Ev '/doc/(7zip|p7zip|xz-utils|liblzma|zstd|libzstd|gzip|zip|unzip|tar|bzip2|lz4|zlib)' ) 2>/dev/null |
           LC_ALL=C sort)
  ((lib_cap > 0)) || return 0
  mkdir -p "$dir/lib"
  sum=0
  while IFS= read -r f; do
    ((sum < lib_cap)) || break
    s=$(stat -c %s "$f")
    ((sum + s <= lib_cap)) || continue
    cp -- "$f" "$dir/lib/$(printf '%05d' $n)-$(basename "$f")"
    sum=$((sum + s)) n=$((n + 1))
  done < <(find /usr/lib -type f \( -name '*.so*' -o -name '*.a' \) -size +64k 2>/dev/null | LC_ALL=C sort)
}
