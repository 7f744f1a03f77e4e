#!/usr/bin/perl
# Roff from scdoc for a Japanese manual page, made to read as Japanese does:
# groff breaks lines only at spaces and joins source lines with one, so this
# lets it break after any Japanese character (\:) but before the closing
# punctuation that must not begin a line, and joins a line that ends in
# Japanese text to the next without a space where that begins with it (\c).
# The NAME section stays as written: the index (whatis, apropos) reads its
# line as plain text. And no word is hyphenated: scdoc turns hyphenation off
# before .TH, which turns it on again.
#   japanese_line_breaks.pl < page.roff > page.roff
use strict;
use warnings;
use utf8;
binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';

my $wide = qr/[\x{3000}-\x{30FF}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/;
my $no_line_start = qr/[、。，．）」』・ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ：；]/;
my @lines = <STDIN>;
my $in_name = 0;
for my $i (0 .. $#lines) {
  $in_name = $lines[$i] =~ /^\.SH 名前$/ if $lines[$i] =~ /^\.SH /;
  $lines[$i] .= ".nh\n" if $lines[$i] =~ /^\.TH /;
  next if $in_name || $lines[$i] =~ /^[.']/;  # requests stay as they are
  $lines[$i] =~ s/($wide)(?=[^\n])(?!$no_line_start)/$1\\:/g;
  my $next = $i < $#lines ? $lines[$i + 1] : '';
  # After a full stop or comma no space either, whatever follows.
  $lines[$i] =~ s/($wide)\n$/$1\\c\n/ if $next =~ /^$wide/ || $lines[$i] =~ /[。、]\n$/;
}
print @lines;
