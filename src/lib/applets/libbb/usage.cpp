// The applets' usage texts, one row per name in name order. Each text is kept
// as the fragment of source it was written as and printed unchanged.
#include "applets/libbb/libbb.h"

// Static help data with one row per applet, read as name, argument line, description and example.
// The first three are filled in each named row, while the example is nullptr where there is none,
// so a reader has to test it. A row of four null pointers ends the table, which lets a search run
// without a count. Quotation marks, IF_ names and "#endif" inside the strings are plain
// characters, not preprocessed here; likewise \\n stores a backslash and an n, while \t and \n
// store a real tab and newline.
const bb_usage_t bb_usage_table[] = {
    {"awk",
     "\"[OPTIONS] [AWK_PROGRAM] [FILE]...\"",
     "\"\t-v VAR=VAL\tSet variable\"\n"
     "\"\\n\t-F SEP\t\tUse SEP as field separator\"\n"
     "\"\\n\t-f/-E FILE\tRead program from FILE\"\n"
     "\"\\n\t-e AWK_PROGRAM\"",
     nullptr},
    {"cat",
     "\"[FILE]...\"\n"
     "#endif",
     "\"Print FILEs to stdout\\n\"",
     "\"$ cat /proc/uptime\\n\"\n"
     "\"110716.72 17.67\\n\""},
    {"cmp",
     "\"[-ls] [-n NUM] FILE1 [FILE2\" IF_DESKTOP(\" [SKIP1 [SKIP2]]\") \"]\"",
     "\"Compare FILE1 with FILE2 (or stdin)\\n\"\n"
     "\"\\n\t-l\tWrite the byte numbers (decimal) and values (octal)\"\n"
     "\"\\n\t\tfor all differing bytes\"\n"
     "\"\\n\t-s\tQuiet\"\n"
     "\"\\n\t-n NUM\tCompare at most NUM bytes\"",
     nullptr},
    {"cp",
     "\"[-arPLHpfinlsTu] SOURCE DEST\\n\"\n"
     "\"or: cp [-arPLHpfinlsu] SOURCE... { -t DIRECTORY | DIRECTORY }\"",
     "\"Copy SOURCEs to DEST\\n\"\n"
     "\"\\n\t-a\tSame as -dpR\"\n"
     "\"\\n\t-R,-r\tRecurse\"\n"
     "\"\\n\t-d,-P\tPreserve symlinks (default if -R)\"\n"
     "\"\\n\t-L\tFollow all symlinks\"\n"
     "\"\\n\t-H\tFollow symlinks on command line\"\n"
     "\"\\n\t-p\tPreserve file attributes if possible\"\n"
     "\"\\n\t-f\tOverwrite\"\n"
     "\"\\n\t-i\tPrompt before overwrite\"\n"
     "\"\\n\t-n\tDon't overwrite\"\n"
     "\"\\n\t-l,-s\tCreate (sym)links\"\n"
     "\"\\n\t-T\tRefuse to copy if DEST is a directory\"\n"
     "\"\\n\t-t DIR\tCopy all SOURCEs into DIR\"\n"
     "\"\\n\t-u\tCopy only newer files\"",
     nullptr},
    {"crond",
     "\"[-fbS] [-l N] \" IF_FEATURE_CROND_D(\"[-d N] \") \"[-L LOGFILE] [-c DIR]\"",
     "\"\t-f\tForeground\"\n"
     "\"\\n\t-b\tBackground (default)\"\n"
     "\"\\n\t-S\tLog to syslog (default)\"\n"
     "\"\\n\t-l N\tSet log level. Most verbose 0, default 8\"\n"
     "\"\\n\t-L FILE\tLog to FILE\"\n"
     "\"\\n\t-c DIR\tCron dir. Default:\" CONFIG_FEATURE_CROND_DIR \"/crontabs\"",
     nullptr},
    {"cut",
     "\"[OPTIONS] [FILE]...\"",
     "\"Print selected fields from FILEs to stdout\\n\"\n"
     "\"\\n\t-b LIST\tOutput only bytes from LIST\"\n"
     "\"\\n\t-c LIST\tOutput only characters from LIST\"\n"
     "\"\\n\t-d SEP\tField delimiter for input (default -f TAB, -F run of whitespace)\"\n"
     "\"\\n\t-O SEP\tField delimeter for output (default = -d for -f, one space for -F)\"\n"
     "\"\\n\t-D\tDon't sort/collate sections or match -fF lines without delimeter\"\n"
     "\"\\n\t-f LIST\tPrint only these fields (-d is single char)\"\n"
     "\"\\n\t-F LIST\tPrint only these fields (-d is regex)\"\n"
     "\"\\n\t-s\tOutput only lines containing delimiter\"\n"
     "\"\\n\t-n\tIgnored\"",
     "\"$ echo \\\"Hello world\\\" | cut -f 1 -d ' '\\n\"\n"
     "\"Hello\\n\"\n"
     "\"$ echo \\\"Hello world\\\" | cut -f 2 -d ' '\\n\"\n"
     "\"world\\n\""},
    {"dos2unix",
     "\"[-ud] [FILE]\"",
     "\"Convert FILE in-place from DOS to Unix format.\\n\"\n"
     "\"When no file is given, use stdin/stdout.\\n\"\n"
     "\"\\n\t-u\tdos2unix\"\n"
     "\"\\n\t-d\tunix2dos\"",
     nullptr},
    {"du",
     "\"[-aHLdclsx\" IF_FEATURE_HUMAN_READABLE(\"hm\") \"k] [FILE]...\"",
     "\"Summarize disk space used for FILEs (or directories)\\n\"\n"
     "\"\\n\t-a\tShow file sizes too\"\n"
     "\"\\n\t-b\tApparent size (including holes)\"\n"
     "\"\\n\t-L\tFollow all symlinks\"\n"
     "\"\\n\t-H\tFollow symlinks on command line\"\n"
     "\"\\n\t-d N\tLimit output to directories (and files with -a) of depth < N\"\n"
     "\"\\n\t-c\tShow grand total\"\n"
     "\"\\n\t-l\tCount sizes many times if hard linked\"\n"
     "\"\\n\t-s\tDisplay only a total for each argument\"\n"
     "\"\\n\t-x\tSkip directories on different filesystems\"\n"
     "\"\\n\t-h\tSizes in human readable format (e.g., 1K 243M 2G)\"\n"
     "\"\\n\t-m\tSizes in megabytes\"\n"
     "\"\\n\t-k\tSizes in kilobytes\" IF_FEATURE_DU_DEFAULT_BLOCKSIZE_1K(\" (default)\")",
     "\"$ du\\n\"\n"
     "\"8\t./docs\\n\"\n"
     "\"24\t.\\n\""},
    {"echo",
     "[-neE] [ARG]...",
     "\"Print the specified ARGs to stdout\"\n"
     "\"\\n\t-n\tNo trailing newline\"\n"
     "\"\\n\t-e\tInterpret backslash escapes (i.e., \\\\t=tab)\"\n"
     "\"\\n\t-E\tDon't interpret backslash escapes (default)\"",
     "\"$ echo \\\"Hello world\\\"\\n\"\n"
     "\"Hello world\\n\""},
    {"find",
     "\"[-HL] [PATH]... [OPTIONS] [ACTIONS]\"",
     "\"Search for files and perform actions on them.\\n\"\n"
     "\"First failed action stops processing of current file.\\n\"\n"
     "\"Defaults: PATH is current directory, action is '-print'\\n\"\n"
     "\"\\n\t-L,-follow\tFollow symlinks\"\n"
     "\"\\n\t-H\t\t...on command line only\"\n"
     "\"\\n\t-maxdepth N\tDescend at most N levels. -maxdepth 0 applies\"\n"
     "\"\\n\t\t\tactions to command line arguments only\"\n"
     "\"\\n\t-mindepth N\tDon't act on first N levels\"\n"
     "\"\\n\t-depth\t\tAct on directory *after* traversing it\"\n"
     "\"\\n\"\n"
     "\"\\nActions:\"\n"
     "\"\\n\t( ACTIONS )\tGroup actions for -o / -a\"\n"
     "\"\\n\t! ACT\t\tInvert ACT's success/failure\"\n"
     "\"\\n\tACT1 [-a] ACT2\tIf ACT1 fails, stop, else do ACT2\"\n"
     "\"\\n\tACT1 -o ACT2\tIf ACT1 succeeds, stop, else do ACT2\"\n"
     "\"\\n\t\t\tNote: -a has higher priority than -o\"\n"
     "\"\\n\t-name PATTERN\tMatch file name (w/o directory name) to PATTERN\"\n"
     "\"\\n\t-iname PATTERN\tCase insensitive -name\"\n"
     "\"\\n\t-path PATTERN\tMatch path to PATTERN\"\n"
     "\"\\n\t-ipath PATTERN\tCase insensitive -path\"\n"
     "\"\\n\t-regex PATTERN\tMatch path to regex PATTERN\"\n"
     "\"\\n\t-type X\t\tFile type is X (one of: f,d,l,b,c,s,p)\"\n"
     "\"\\n\t-executable\tFile is executable\"\n"
     "\"\\n\t-mtime DAYS\tmtime is greater than (+N), less than (-N),\"\n"
     "\"\\n\t\t\tor exactly N days in the past\"\n"
     "\"\\n\t-atime DAYS\tatime +N/-N/N days in the past\"\n"
     "\"\\n\t-ctime DAYS\tctime +N/-N/N days in the past\"\n"
     "\"\\n\t-mmin MINS\tmtime is greater than (+N), less than (-N),\"\n"
     "\"\\n\t\t\tor exactly N minutes in the past\"\n"
     "\"\\n\t-amin MINS\tatime +N/-N/N minutes in the past\"\n"
     "\"\\n\t-cmin MINS\tctime +N/-N/N minutes in the past\"\n"
     "\"\\n\t-newer FILE\tmtime is more recent than FILE's\"\n"
     "\"\\n\t-inum N\t\tFile has inode number N\"\n"
     "\"\\n\t-samefile FILE\tFile is same as FILE\"\n"
     "\"\\n\t-size N[bck]\tFile size is N (c:bytes,k:kbytes,b:512 bytes(def.))\"\n"
     "\"\\n\t\t\t+/-N: file size is bigger/smaller than N\"\n"
     "\"\\n\t-links N\tNumber of links is greater than (+N), less than (-N),\"\n"
     "\"\\n\t\t\tor exactly N\"\n"
     "\"\\n\t-empty\t\tMatch empty file/directory\"\n"
     "\"\\n\t-prune\t\tIf current file is directory, don't descend into it\"\n"
     "\"\\nIf none of the following actions is specified, -print is assumed\"\n"
     "\"\\n\t-print\t\tPrint file name\"\n"
     "\"\\n\t-print0\t\tPrint file name, NUL terminated\"\n"
     "\"\\n\t-delete\t\tDelete current file/directory. Turns on -depth option\"\n"
     "\"\\n\t-quit\t\tExit\"",
     "\"$ find / -name passwd\\n\"\n"
     "\"/etc/passwd\\n\""},
    {"grep",
     "\"[-HhnlLoqvsrRiwFE\"\n"
     "z\"] [-m N] \"\n"
     "[-A|B|C N] \"{ PATTERN | -e PATTERN... | -f FILE... } [FILE]...\"",
     "\"Search for PATTERN in FILEs (or stdin)\\n\"\n"
     "\"\\n\t-H\tAdd 'filename:' prefix\"\n"
     "\"\\n\t-h\tDo not add 'filename:' prefix\"\n"
     "\"\\n\t-n\tAdd 'line_no:' prefix\"\n"
     "\"\\n\t-l\tShow only names of files that match\"\n"
     "\"\\n\t-L\tShow only names of files that don't match\"\n"
     "\"\\n\t-c\tShow only count of matching lines\"\n"
     "\"\\n\t-o\tShow only the matching part of line\"\n"
     "\"\\n\t-q\tQuiet. Return 0 if PATTERN is found, 1 otherwise\"\n"
     "\"\\n\t-v\tSelect non-matching lines\"\n"
     "\"\\n\t-s\tSuppress open and read errors\"\n"
     "\"\\n\t-r\tRecurse\"\n"
     "\"\\n\t-R\tRecurse and dereference symlinks\"\n"
     "\"\\n\t-i\tIgnore case\"\n"
     "\"\\n\t-w\tMatch whole words only\"\n"
     "\"\\n\t-x\tMatch whole lines only\"\n"
     "\"\\n\t-F\tPATTERN is a literal (not regexp)\"\n"
     "\"\\n\t-E\tPATTERN is an extended regexp\"\n"
     "\"\\n\t-z\tNUL terminated input\"\n"
     "\"\\n\t-m N\tMatch up to N times per file\"\n"
     "\"\\n\t-A N\tPrint N lines of trailing context\"\n"
     "\"\\n\t-B N\tPrint N lines of leading context\"\n"
     "\"\\n\t-C N\tSame as '-A N -B N'\"\n"
     "\"\\n\t-e PTRN\tPattern to match\"\n"
     "\"\\n\t-f FILE\tRead pattern from file\"",
     "\"$ grep root /etc/passwd\\n\"\n"
     "\"root:x:0:0:root:/root:/bin/bash\\n\"\n"
     "\"$ grep ^[rR]oo. /etc/passwd\\n\"\n"
     "\"root:x:0:0:root:/root:/bin/bash\\n\""},
    {"link",
     "\"FILE LINK\"",
     "\"Create hard LINK to FILE\"",
     nullptr},
    {"ln",
     "\"[-sfnbtv] [-S SUF] TARGET... LINK|DIR\"",
     "\"Create a link LINK or DIR/TARGET to the specified TARGET(s)\\n\"\n"
     "\"\\n\t-s\tMake symlinks instead of hardlinks\"\n"
     "\"\\n\t-f\tRemove existing destinations\"\n"
     "\"\\n\t-n\tDon't dereference symlinks - treat like normal file\"\n"
     "\"\\n\t-b\tMake a backup of the target (if exists) before link operation\"\n"
     "\"\\n\t-S SUF\tUse suffix instead of ~ when making backup files\"\n"
     "\"\\n\t-T\tTreat LINK as a file, not DIR\"\n"
     "\"\\n\t-v\tVerbose\"",
     "\"$ ln -s /bin/qxsh /tmp/ls\\n\"\n"
     "\"$ ls -l /tmp/ls\\n\"\n"
     "\"lrwxrwxrwx    1 root     root            9 Jul 12 12:00 /tmp/ls -> /bin/qxsh\\n\""},
    {"ls",
     "\"[-1AaCxd\"\n"
     "LHRFplinshrSXvctu] [-w WIDTH] [FILE]...",
     "\"List directory contents\\n\"\n"
     "\"\\n\t-1\tOne column output\"\n"
     "\"\\n\t-a\tInclude names starting with .\"\n"
     "\"\\n\t-A\tLike -a, but exclude . and ..\"\n"
     "\"\\n\t-x\tList by lines\"\n"
     "\"\\n\t-d\tList directory names, not contents\"\n"
     "\"\\n\t-L\tFollow symlinks\"\n"
     "\"\\n\t-H\tFollow symlinks on command line\"\n"
     "\"\\n\t-R\tRecurse\"\n"
     "\"\\n\t-p\tAppend / to directory names\"\n"
     "\"\\n\t-F\tAppend indicator (one of */=@|) to names\"\n"
     "\"\\n\t-l\tLong format\"\n"
     "\"\\n\t-i\tList inode numbers\"\n"
     "\"\\n\t-n\tList numeric UIDs and GIDs instead of names\"\n"
     "\"\\n\t-s\tList allocated blocks\"\n"
     "\"\\n\t-lc\tList ctime\"\n"
     "\"\\n\t-lu\tList atime\"\n"
     "\"\\n\t--full-time\tList full date/time\"\n"
     "\"\\n\t-h\tHuman readable sizes (1K 243M 2G)\"\n"
     "\"\\n\t--group-directories-first\"\n"
     "\"\\n\t-S\tSort by size\"\n"
     "\"\\n\t-X\tSort by extension\"\n"
     "\"\\n\t-v\tSort by version\"\n"
     "\"\\n\t-t\tSort by mtime\"\n"
     "\"\\n\t-tc\tSort by ctime\"\n"
     "\"\\n\t-tu\tSort by atime\"\n"
     "\"\\n\t-r\tReverse sort order\"\n"
     "\"\\n\t-w N\tFormat N columns wide\"\n"
     "\"\\n\t--color[={always,never,auto}]\"",
     nullptr},
    {"mv",
     "\"[-finT] SOURCE DEST\\n\"\n"
     "\"or: mv [-fin] SOURCE... { -t DIRECTORY | DIRECTORY }\"",
     "\"Rename SOURCE to DEST, or move SOURCEs to DIRECTORY\\n\"\n"
     "\"\\n\t-f\tDon't prompt before overwriting\"\n"
     "\"\\n\t-i\tInteractive, prompt before overwrite\"\n"
     "\"\\n\t-n\tDon't overwrite an existing file\"\n"
     "\"\\n\t-T\tRefuse to move if DEST is a directory\"\n"
     "\"\\n\t-t DIR\tMove all SOURCEs into DIR\"",
     "\"$ mv /tmp/foo /bin/bar\\n\""},
    {"od",
     "\"[-abcdeFfhiloxsv] [FILE]\"",
     "\"Print FILE (or stdin) unambiguously, as octal bytes by default\"",
     nullptr},
    {"parse",
     "\"[-x] [-n MAXTOKENS] [-m MINTOKENS] [-d DELIMS] [-f FLAGS] FILE...\"",
     "\"\\n\t-x\tSuppress output (for benchmarking)\"",
     nullptr},
    {"printf",
     "\"FORMAT [ARG]...\"",
     "\"Format and print ARG(s) according to FORMAT (a-la C printf)\"",
     "\"$ printf \\\"Val=%d\\\\n\\\" 5\\n\"\n"
     "\"Val=5\\n\""},
    {"readlink",
     "[-fnv] \"FILE\"",
     "\"Display the value of a symlink\"\n"
     "\"\\n\t-f\tCanonicalize by following all symlinks\"\n"
     "\"\\n\t-n\tDon't add newline\"\n"
     "\"\\n\t-v\tVerbose\"",
     nullptr},
    {"realpath",
     "\"FILE...\"",
     "\"Return the absolute pathnames of given FILE\"",
     nullptr},
    {"rm",
     "\"[-irf] FILE...\"",
     "\"Remove (unlink) FILEs\\n\"\n"
     "\"\\n\t-i\tAlways prompt before removing\"\n"
     "\"\\n\t-f\tNever prompt\"\n"
     "\"\\n\t-R,-r\tRecurse\"",
     "\"$ rm -rf /tmp/foo\\n\""},
    {"rmdir",
     "\"[-p] DIRECTORY...\"",
     "\"Remove DIRECTORY if it is empty\\n\"\n"
     "\"\\n\t-p\tInclude parents\"\n"
     "\"\\n\t--ignore-fail-on-non-empty\"",
     "\"# rmdir /tmp/foo\\n\""},
    {"sed",
     "\"[-i[SFX]] [-nrE] [-f FILE]... [-e CMD]... [FILE]...\\n\"\n"
     "\"or: sed [-i[SFX]] [-nrE] CMD [FILE]...\"",
     "\"\t-e CMD\tAdd CMD to sed commands to be executed\"\n"
     "\"\\n\t-f FILE\tAdd FILE contents to sed commands to be executed\"\n"
     "\"\\n\t-i[SFX]\tEdit files in-place (otherwise write to stdout)\"\n"
     "\"\\n\t\tOptionally back files up, appending SFX\"\n"
     "\"\\n\t-n\tSuppress automatic printing of pattern space\"\n"
     "\"\\n\t-r,-E\tUse extended regex syntax\"\n"
     "\"\\n\"\n"
     "\"\\nIf no -e or -f, the first non-option argument is the sed command string.\"\n"
     "\"\\nRemaining arguments are input files (stdin if none).\"",
     "\"$ echo \\\"foo\\\" | sed -e 's/f[a-zA-Z]o/bar/g'\\n\"\n"
     "\"bar\\n\""},
    {"sleep",
     "[N]...",
     "Pause for N seconds\"Pause for a time equal to the total of the args given, where each arg can\\n\"\n"
     "\"have an optional suffix of (s)econds, (m)inutes, (h)ours, or (d)ays\"",
     "\"$ sleep 2\\n\"\n"
     "\"[2 second delay results]\\n\""},
    {"sort",
     "\"[-nru\"\n"
     "ghMcszbdfiokt] [-o FILE] [-k START[.OFS][OPTS][,END[.OFS][OPTS]] [-t CHAR\"] [FILE]...\"",
     "\"Sort lines of text\\n\"\n"
     "\"\\n\t-o FILE\tOutput to FILE\"\n"
     "\"\\n\t-c\tCheck whether input is sorted\"\n"
     "\"\\n\t-b\tIgnore leading blanks\"\n"
     "\"\\n\t-f\tIgnore case\"\n"
     "\"\\n\t-i\tIgnore unprintable characters\"\n"
     "\"\\n\t-d\tDictionary order (blank or alphanumeric only)\"\n"
     "\"\\n\t-n\tSort numbers\"\n"
     "\"\\n\t-g\tGeneral numerical sort\"\n"
     "\"\\n\t-h\tSort human readable numbers (2K 1G)\"\n"
     "\"\\n\t-M\tSort month\"\n"
     "\"\\n\t-V\tSort version\"\n"
     "\"\\n\t-t CHAR\tField separator\"\n"
     "\"\\n\t-k N[,M]\tSort by Nth field\"\n"
     "\"\\n\t-r\tReverse sort order\"\n"
     "\"\\n\t-s\tStable (don't sort ties alphabetically)\"\n"
     "\"\\n\t-u\tSuppress duplicate lines\"\n"
     "\"\\n\t-z\tNUL terminated input and output\"",
     "\"$ sort FILE\\n\"\n"
     "\"a\\n\"\n"
     "\"b\\n\"\n"
     "\"c\\n\"\n"
     "\"$ sort -r FILE\\n\"\n"
     "\"c\\n\"\n"
     "\"b\\n\"\n"
     "\"a\\n\""},
    {"split",
     "\"[OPTIONS] [INPUT [PREFIX]]\"",
     "\"\t-b N[k|m]\tSplit by N (kilo|mega)bytes\"\n"
     "\"\\n\t-l N\t\tSplit by N lines\"\n"
     "\"\\n\t-a N\t\tUse N letters as suffix\"",
     "\"$ split TODO foo\\n\"\n"
     "\"$ cat TODO | split -a 2 -l 2 TODO_\\n\""},
    {"tr",
     "\"[-cds] STRING1 [STRING2]\"",
     "\"Translate, squeeze, or delete characters from stdin, writing to stdout\\n\"\n"
     "\"\\n\t-c\tTake complement of STRING1\"\n"
     "\"\\n\t-d\tDelete input characters coded STRING1\"\n"
     "\"\\n\t-s\tSqueeze multiple output characters of STRING2 into one character\"",
     "\"$ echo \\\"gdkkn vnqkc\\\" | tr [a-y] [b-z]\\n\"\n"
     "\"hello world\\n\""},
    {"uniq",
     "\"[-cduiz] [-f,s,w N] [FILE [OUTFILE]]\"",
     "\"Discard duplicate lines\\n\"\n"
     "\"\\n\t-c\tPrefix lines by the number of occurrences\"\n"
     "\"\\n\t-d\tOnly print duplicate lines\"\n"
     "\"\\n\t-u\tOnly print unique lines\"\n"
     "\"\\n\t-i\tIgnore case\"\n"
     "\"\\n\t-z\tNUL terminated output\"\n"
     "\"\\n\t-f N\tSkip first N fields\"\n"
     "\"\\n\t-s N\tSkip first N chars (after any skipped fields)\"\n"
     "\"\\n\t-w N\tCompare N characters in line\"",
     "\"$ cat FILE\\n\"\n"
     "\"a\\n\"\n"
     "\"a\\n\"\n"
     "\"b\\n\"\n"
     "\"$ uniq -c FILE\\n\"\n"
     "\"      2 a\\n\"\n"
     "\"      1 b\\n\""},
    {"unix2dos",
     "\"[-ud] [FILE]\"",
     "\"Convert FILE in-place from Unix to DOS format.\\n\"\n"
     "\"When no file is given, use stdin/stdout.\\n\"\n"
     "\"\\n\t-u\tunix2dos\"\n"
     "\"\\n\t-d\tdos2unix\"",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
