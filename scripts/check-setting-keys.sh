#!/usr/bin/env bash
# Checks that the per-user settings are named only from their table,
# src/device/records/SettingKeys.h. Outside it no file under src/ (or the
# folder given) may
#   - call AppSettings (text, setText, flag, setFlag, value, contains, isText)
#     with a key other than setting::NAME.key() or setting::comDeviceKey(...),
#     save the few forms listed below with their reasons; the same holds for
#     a call of a SerialSettings::Lookup, which fromLookup makes,
#   - reach the store around AppSettings: a QSettings of its own, raw()
#     followed by a read or write, or a "Settings/..." key (AppSettings
#     itself is the store: it is held only to the last rule),
#   - spell a key of the table as a literal ("Baud", "COM%1", "COM3"); except
#     where the same word names something else, listed below.
# An AppSettings is known by its declarations: every name declared as one
# (a variable, a parameter, a member, a std::unique_ptr<AppSettings>, an
# accessor returning one, or an auto bound to one of those) is a receiver in
# every file, so a call on it, reached directly or as a member
# (m_services.settings, app.settings(), m_settings->), is checked whatever its
# key looks like: a constant of its own or a literal are caught alike.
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
#   caption "Link"); the gateway's own configuration keys Link and Delay,
#   which share the names but not the meaning; the report's labels "Technician" and "Link"; "COM%1" as the
#   Windows name of a serial device.
exemptLines='nameWidget\(|setObjectName\(|caption\('
exemptWords='gateway/GatewayConfig\.cpp:(Link|Delay)|report/ServiceReportPdf\.cpp:(Technician|Link)|device/links/SerialLink\.cpp:COM'

# Keys of an AppSettings call that are not spelt from the table, by file and
# key argument (perl patterns):
#   savedNumber() reads the NumberSetting its callers take from the table.
exemptKeys='shell/StartupController\.cpp:key\.key\(\)'
# A lookup handed to SerialSettings::fromLookup forwards the key it is given
# (fromLookup's own calls of the Lookup are checked): a call whose key is the
# parameter of a lambda opened by fromLookup([...](const QString &NAME) on the
# same line passes.

status=0
find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) ! -path '*/device/records/SettingKeys.h' -print0 |
  NAMES="$names" EXEMPT_LINES="$exemptLines" EXEMPT_WORDS="$exemptWords" EXEMPT_KEYS="$exemptKeys" xargs -0 perl -e '
    use strict; use warnings;
    my $literal = qr/(?:u8?"|"|QStringLiteral\s*\(|QLatin1String(?:View)?\s*\(|QString::from(?:Latin1|Utf8)\s*\()/;
    my $method = qr/(?:text|setText|flag|setFlag|value|contains|isText)/;
    my @rules = (
      [qr/\bQSettings\b/, "QSettings outside AppSettings (read the settings through AppSettings)"],
      [qr/raw\s*\(\s*\)\s*(?:\.|->)\s*(?:value|setValue|contains|remove|allKeys|childKeys)\b/,
       "the settings store read or written through raw() (use AppSettings and SettingKeys.h)"],
      [qr/"Settings\//, "a \"Settings/...\" key (use AppSettings and SettingKeys.h)"],
      [qr/"($ENV{NAMES})(?:\d+|%\d)?"/, "a settings key spelt out (name it from SettingKeys.h)", 1],
    );
    my (%code, %text, %lines, @files);
    for my $file (@ARGV) {
      open my $in, "<", $file or die "$file: $!";
      local $/; my $all = <$in>; close $in;
      # Comments are blanked; their line breaks stay, so line numbers hold.
      (my $code = $all) =~ s{"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/}{
        my $m = $&; $m =~ /^"/ ? $m : ($m =~ s/[^\n]//gr)
      }gse;
      # Calls are looked for with the insides of literals masked.
      (my $masked = $code) =~ s{"((?:\\.|[^"\\\n])*)"}{q{"} . ("_" x length $1) . q{"}}ge;
      push @files, $file; $code{$file} = $masked; $text{$file} = $code; $lines{$file} = [split /\n/, $all, -1];
    }
    my $isStore = sub { $_[0] =~ m{device/records/AppSettings\.(?:h|cpp)$} };
    my $lineOf = sub { 1 + (substr($_[0], 0, $_[1]) =~ tr/\n//) };
    my $found = 0;
    my $report = sub {
      my ($file, $line, $why) = @_;
      (my $text = $lines{$file}[$line - 1]) =~ s/^\s+//;
      print "$file:$line: $why: $text\n";
      $found = 1;
    };

    # Every name that holds an AppSettings (or a SerialSettings lookup).
    # A Lookup is a parameter, known in its own file only.
    my (%store, %lookup);
    for my $file (@files) {
      my $code = $code{$file};
      $store{$1} = 1 while $code =~ /\bAppSettings\b\s*>?\s*(?:const\b\s*)?[&*]*\s*(?:const\b\s*)?(\w+)/g;
      $lookup{$file}{$1} = 1 while $code =~ /\bLookup\b\s*(?:const\b\s*)?[&*]*\s*(\w+)/g;
    }
    delete $store{$_} for qw(const);
    my $changed = 1;
    while ($changed) {
      $changed = 0;
      my $held = join "|", map quotemeta, sort keys %store;
      for my $file (@files) {
        while ($code{$file} =~ /\bauto\b\s*(?:const\b\s*)?[&*]*\s*(\w+)\s*=\s*[&*]?\s*(?:[\w\s.>()*-]*?(?:\.|->)\s*)?(?:$held)\b\s*(?:\(\s*\))?\s*;/g) {
          $changed = 1 unless $store{$1}++;
        }
      }
    }
    my $held = join "|", map quotemeta, sort keys %store;

    # The key argument of a call: balanced up to its first top-level comma.
    my $argument = sub {
      my ($code, $at) = @_;
      my ($depth, $arg) = (0, "");
      for (my $i = $at; $i < length $code; ++$i) {
        my $c = substr($code, $i, 1);
        if ($c eq q{"}) { substr($code, $i) =~ /^("(?:\\.|[^"\\\n])*")/; $arg .= $1; $i += length($1) - 1; next; }
        last if $depth == 0 && ($c eq "," || $c eq ")");
        ++$depth if $c =~ /[(\[{]/;
        --$depth if $c =~ /[)\]}]/;
        $arg .= $c;
      }
      $arg =~ s/\s+//g;
      return $arg;
    };
    my $allowed = qr/^(?:setting::\w+\.key\(\)|setting::comDeviceKey\(.*\))$/;

    for my $file (@files) {
      my $code = $code{$file};
      my %seen;
      unless ($isStore->($file)) {
        my @calls;
        while ($code =~ /(?:\(\s*\*\s*)?\b(?:$held)\b\s*(?:\(\s*\))?\s*\)?\s*(?:\.|->)\s*$method\s*\(/g) {
          push @calls, [$-[0], $+[0]];
        }
        my $lookups = join "|", map quotemeta, sort keys %{$lookup{$file} // {}};
        if ($lookups ne "") {
          while ($code =~ /(?<![\w.>:])(?:$lookups)\s*\(/g) { push @calls, [$-[0], $+[0]]; }
        }
        for my $call (sort { $a->[0] <=> $b->[0] } @calls) {
          my $line = $lineOf->($code, $call->[0]);
          my $key = $argument->($code, $call->[1]);
          next if $key =~ $allowed;
          next if "$file:$key" =~ m{(?:^|/)(?:$ENV{EXEMPT_KEYS})$};
          my $text = $lines{$file}[$line - 1];
          next if $text =~ /fromLookup\s*\(\s*\[[^\]]*\]\s*\(\s*const\s+QString\s*&\s*(\w+)\s*\)/ && $key eq $1;
          next if $seen{$line}++;
          $report->($file, $line, "a settings key not named from SettingKeys.h (use setting::NAME.key())");
        }
      }
      $code = $text{$file};
      for my $rule (@rules) {
        my ($re, $why, $isName) = @$rule;
        next if $isStore->($file) && !$isName;
        while ($code =~ /$re/g) {
          my $line = $lineOf->($code, $-[0]);
          next if $seen{$line}++;
          my $text = $lines{$file}[$line - 1];
          if ($isName) {
            next if $text =~ /$ENV{EXEMPT_LINES}/;
            next if "$file:$1" =~ m{(?:^|/)(?:$ENV{EXEMPT_WORDS})$};
          }
          $report->($file, $line, $why);
        }
      }
    }
    exit($found ? 1 : 0);
  ' || status=1
exit $status
