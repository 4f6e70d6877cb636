# Gathers what the benchmarks print over several rounds into medians.
# A figure is a line "LABEL: NUMBER UNIT [(NOTE)]"; any other line describes the conditions and
# is printed once, before the figures. Each label comes out once, in the order labels first
# came, as
#   LABEL: MEDIAN UNIT [(NOTE)]   [each round's figure, in the order measured]
# Used by bench/run.sh: awk -f medians.awk < the rounds' output

function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++)
        a[i] += 0
    for (i = 2; i <= n; i++) {
        t = a[i]
        for (j = i - 1; j >= 1 && a[j] > t; j--)
            a[j + 1] = a[j]
        a[j + 1] = t
    }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}

{
    if (match($0, /: [0-9]+(\.[0-9]+)? /)) {
        label = substr($0, 1, RSTART - 1)
        number = substr($0, RSTART + 2, RLENGTH - 3)
        rest = substr($0, RSTART + RLENGTH)
        if (!(label in values)) {
            order[++labels] = label
            decimals[label] = index(number, ".") ? length(number) - index(number, ".") : 0
            tail[label] = rest
            values[label] = number
        } else {
            values[label] = values[label] " " number
        }
    } else if (NF && !($0 in seen)) {
        seen[$0] = 1
        conditions[++lines] = $0
    }
}

END {
    for (i = 1; i <= lines; i++)
        print conditions[i]
    for (i = 1; i <= labels; i++) {
        l = order[i]
        printf "%s: %." decimals[l] "f %s   [%s]\n", l, median(values[l]), tail[l], values[l]
    }
}
