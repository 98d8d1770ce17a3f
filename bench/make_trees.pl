#!/usr/bin/perl
# Makes the benchmark trees, the same on every run (fixed seed, fixed times):
#   DIR/flat   10,000 files in one folder
#   DIR/tree   about 200,000 entries in nested folders: fan-out, depth, sizes, extensions and
#              hidden entries (dot files, .git and .cache folders) roughly like a home folder
# Files are sparse, so the trees take little disk space; sizes are what stat reports.
# Usage: make_trees.pl DIR [ENTRIES]   (ENTRIES of the nested tree, 200000 by default)
use strict;
use warnings;
use File::Path qw(make_path remove_tree);

my $dir = shift or die "usage: $0 DIR [ENTRIES]\n";
my $target = shift // 200000;
srand(20261218);

my @ext = qw(txt txt md c h cpp py js json html css png png jpg jpg jpeg gif svg pdf
             gz tar.gz zip xml log csv o so sh mp3 ogg mp4 doc odt ini conf);
my @words = qw(alpha beta report notes photo image data backup draft final main test
               index readme config module util core view model scan build cache
               summary invoice letter music track video frame chapter page);
my $now = 1797552000; # 2026-12-18, so the tree does not change with the day it is made
my $made = 0;

sub name_for {
    my ($i) = @_;
    my $n = $words[int(rand(@words))];
    $n .= "_" . $words[int(rand(@words))] if rand() < 0.4;
    $n .= sprintf("-%d", $i) if rand() < 0.7;
    $n = ucfirst($n) if rand() < 0.2;
    return $n;
}

# Sizes: mostly a few kB, a long tail up to hundreds of MB.
sub size_for {
    my $u = rand();
    return 0 if $u < 0.03;
    return int(exp(4 + rand() * 6)) if $u < 0.85; # 55 B .. 22 kB
    return int(exp(10 + rand() * 6)) if $u < 0.99; # 22 kB .. 9 MB
    return int(exp(16 + rand() * 4));              # 9 MB .. 480 MB
}

sub make_file {
    my ($path) = @_;
    open(my $fh, '>', $path) or die "$path: $!\n";
    truncate($fh, size_for()) or die "$path: $!\n";
    close($fh);
    my $t = $now - int(rand(10 * 365 * 86400));
    utime($t, $t, $path);
    $made++;
}

sub fill {
    my ($path, $depth) = @_;
    my $files = rand() < 0.1 ? int(rand(400)) : int(rand(40));
    for my $i (1 .. $files) {
        last if $made >= $target;
        my $name = name_for($i);
        $name = "." . $name if rand() < 0.03;
        make_file("$path/$name." . $ext[int(rand(@ext))]);
    }
    return if $depth >= 7;
    my $folders = $depth < 2 ? 4 + int(rand(8)) : (rand() < 0.6 ? int(rand(6)) : 0);
    for my $i (1 .. $folders) {
        last if $made >= $target;
        my $name = name_for($i);
        $name = "." . ($depth == 0 && $i % 2 ? "cache" : "git") . $i if rand() < 0.04;
        my $sub = "$path/$name";
        next if -e $sub;
        mkdir($sub) or die "$sub: $!\n";
        $made++;
        fill($sub, $depth + 1);
        my $t = $now - int(rand(5 * 365 * 86400));
        utime($t, $t, $sub);
    }
}

make_path($dir);
for my $t ("$dir/flat", "$dir/tree", "$dir/empty") {
    remove_tree($t) if -e $t;
    mkdir($t) or die "$t: $!\n";
}
for my $i (1 .. 10000) {
    make_file(sprintf("%s/flat/%s_%05d.%s", $dir, $words[$i % @words], $i, $ext[$i % @ext]));
}
$made = 0;
# Top-level folders until the target is reached, each filled depth first.
my $top = 0;
while ($made < $target) {
    my $sub = sprintf("%s/tree/%s_%02d", $dir, $words[$top % @words], $top);
    mkdir($sub) or die "$sub: $!\n";
    $made++;
    fill($sub, 1);
    $top++;
}
print "made $dir/flat (10000 files), $dir/tree ($made entries), $dir/empty\n";
