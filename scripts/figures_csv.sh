# Sourced by the plot scripts: require_figures_csv SCRIPT CSV refuses (exit 2, naming SCRIPT) a
# figures CSV that is missing or holds only its header.
require_figures_csv() {
  if [ ! -f "$2" ]; then
    echo "$1: there is no file \"$2\"" >&2
    exit 2
  fi
  if [ "$(wc -l <"$2")" -lt 2 ]; then
    echo "$1: \"$2\" holds no rows of figures" >&2
    exit 2
  fi
}
