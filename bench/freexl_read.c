/* Reads every cell of every worksheet of a file with libfreexl, the peer for our reader's speed.
 *
 *   bench_freexl_read FILE [REPEAT]
 *
 * Prints the best of REPEAT runs (default 5) as seconds and MB/s of file size. */
#include <freexl.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Returns the number of cells with a value, or -1 on error. Text is touched so that no reader gets away
 * with skipping it. */
static long readAll(const char *path, unsigned long *checksum)
{
    const void *handle = NULL;
    if (freexl_open(path, &handle) != FREEXL_OK)
        return -1;
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        freexl_close(handle);
        return -1;
    }
    long cells = 0;
    for (unsigned short s = 0; s < sheets; ++s) {
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK
            || freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
            continue;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    continue;
                switch (cell.type) {
                case FREEXL_CELL_INT: *checksum += (unsigned long)cell.value.int_value; break;
                case FREEXL_CELL_DOUBLE: *checksum += (unsigned long)cell.value.double_value; break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: *checksum += (unsigned char)cell.value.text_value[0]; break;
                default: continue;
                }
                ++cells;
            }
        }
    }
    freexl_close(handle);
    return cells;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [REPEAT]\n", argv[0]);
        return 2;
    }
    int repeat = argc > 2 ? atoi(argv[2]) : 5;
    struct stat st;
    if (stat(argv[1], &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    double best = 1e30;
    long cells = 0;
    unsigned long checksum = 0;
    for (int i = 0; i < repeat; ++i) {
        double start = now();
        cells = readAll(argv[1], &checksum);
        double elapsed = now() - start;
        if (cells < 0) {
            fprintf(stderr, "%s: freexl cannot read it\n", argv[1]);
            return 1;
        }
        if (elapsed < best)
            best = elapsed;
    }
    double mb = (double)st.st_size / 1e6;
    printf("freexl seconds=%.4f mb_per_s=%.1f cells=%ld file_mb=%.2f checksum=%lu\n", best, mb / best, cells, mb,
           checksum);
    return 0;
}
