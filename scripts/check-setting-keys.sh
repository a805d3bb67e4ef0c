#!/usr/bin/env bash
# Checks that the per-user settings are named only from their table,
# src/device/records/SettingKeys.h. Outside it no file under src/ (or the
# folder given) may
#   - give a settings call (text, setText, flag, setFlag, value, contains,
#     isText on something named ...settings or ...store) a string literal
#     as its key,
#   - give the serial settings' lookup (a bare text(...)) a string literal,
#   - reach the store around AppSettings: a QSettings of its own, raw()
#     followed by a read or write, or a "Settings/..." key (AppSettings
#     itself is the store: it is held only to the last rule),
#   - spell a key of the table as a literal ("Baud", "COM%1", "COM3"), which
#     is how a key kept in a constant of its own begins; except where the
#     same word names something else, listed below.
# A call may span lines; comments do not count. Prints each offence as
# FILE:LINE: WHY: TEXT and exits 1; silent and 0 when clean.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="${1:-$here/src}"
table="$here/src/device/records/SettingKeys.h"

# The key names, as the table spells them.
names=$(grep -oP 'inline constexpr \w+Setting \w+\{"\K\w+' "$table" | paste -sd'|')
[ -n "$names" ] || { echo "no keys found in $table"; exit 1; }

# Literals that spell a key but are not one, by the line they stand on (a
# perl pattern) or by file and word:
#   widget names and captions of the Options dialog (objectName "Baud", the
#   caption "Link"); the gateway's own configuration file, whose keys share
#   the names; the report's labels "Technician" and "Link"; "COM%1" as the
#   Windows name of a serial device.
exemptLines='nameWidget\(|setObjectName\(|caption\('
exemptWords='gateway/GatewayConfig\.cpp:\w+|report/ServiceReportPdf\.cpp:(Technician|Link)|device/links/SerialLink\.cpp:COM'

status=0
find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) ! -path '*/device/records/SettingKeys.h' -print0 |
  NAMES="$names" EXEMPT_LINES="$exemptLines" EXEMPT_WORDS="$exemptWords" xargs -0 perl -0777 -ne '
    my $literal = qr/(?:u8?"|"|QStringLiteral\s*\(|QLatin1String(?:View)?\s*\(|QString::from(?:Latin1|Utf8)\s*\()/;
    my $call = qr/(?:text|setText|flag|setFlag|value|contains|isText)/;
    my @rules = (
      [qr/(?:settings|Settings|store)\s*(?:\(\s*\))?\s*(?:\.|->)\s*$call\s*\(\s*$literal/,
       "a settings key given as a literal (name it from SettingKeys.h)"],
      [qr/(?<![\w.>:])text\s*\(\s*$literal/, "a serial settings lookup given a literal key (name it from SettingKeys.h)"],
      [qr/\bQSettings\b/, "QSettings outside AppSettings (read the settings through AppSettings)"],
      [qr/raw\s*\(\s*\)\s*(?:\.|->)\s*(?:value|setValue|contains|remove|allKeys|childKeys)\b/,
       "the settings store read or written through raw() (use AppSettings and SettingKeys.h)"],
      [qr/"Settings\//, "a \"Settings/...\" key (use AppSettings and SettingKeys.h)"],
      [qr/"($ENV{NAMES})(?:\d+|%\d)?"/, "a settings key spelt out (name it from SettingKeys.h)", 1],
    );
    # Comments are blanked; their line breaks stay, so line numbers hold.
    (my $code = $_) =~ s{"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/}{
      my $m = $&; $m =~ /^"/ ? $m : ($m =~ s/[^\n]//gr)
    }gse;
    my @lines = split /\n/, $_, -1;
    # The store itself holds QSettings and takes its keys as arguments.
    my $isStore = $ARGV =~ m{device/records/AppSettings\.(?:h|cpp)$};
    for my $rule (@rules) {
      my ($re, $why, $isName) = @$rule;
      next if $isStore && !$isName;
      my %seen;
      while ($code =~ /$re/g) {
        my $line = 1 + (substr($code, 0, $-[0]) =~ tr/\n//);
        next if $seen{$line}++;
        my $text = $lines[$line - 1];
        if ($isName) {
          next if $text =~ /$ENV{EXEMPT_LINES}/;
          next if "$ARGV:$1" =~ m{(?:^|/)(?:$ENV{EXEMPT_WORDS})$};
        }
        $text =~ s/^\s+//;
        print "$ARGV:$line: $why: $text\n";
        $::found = 1;
      }
    }
    END { exit($::found ? 1 : 0) }
  ' || status=1
exit $status
