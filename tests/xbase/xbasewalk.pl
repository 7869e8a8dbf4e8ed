#!/usr/bin/perl
# Independent reader for the xBase engine's tests, on Perl's XBase (DBD::XBase).
#   xbasewalk.pl dump TABLE.DBF        one line per record: deleted flag, then |field...
#   xbasewalk.pl ndx FILE.NDX          record numbers in the index's order
#   xbasewalk.pl mdx FILE.MDX TAG      record numbers in the tag's order (simple tags only)
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($mode, $file, $tag) = @ARGV;
if ($mode eq 'dump') {
    my $table = XBase->new(name => $file, ignorememo => 1) or die XBase->errstr;
    for my $i (0 .. $table->last_record) {
        my ($deleted, @fields) = $table->get_record($i);
        die $table->errstr unless defined $deleted;
        print $deleted ? '*' : ' ';
        print join('', map { '|' . (defined $_ ? $_ : '') } @fields), "\n";
    }
} elsif ($mode eq 'ndx' or $mode eq 'mdx') {
    my $index = XBase::Index->new($file, ($mode eq 'mdx' ? (tag => $tag) : ()))
        or die XBase::Index->errstr;
    $index->prepare_select or die $index->errstr;
    while (my ($key, $recno) = $index->fetch) {
        print "$recno\n";
    }
} else {
    die "usage: xbasewalk.pl dump|ndx|mdx FILE [TAG]\n";
}
