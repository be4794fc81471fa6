# Sourced by the tessprep benchmarks: the same eight 4000 x 3000 JPEGs
# (quality 90) of smooth libvips perlin noise as colours, each its own, made
# in "$work" (which the caller made); their names go into the array photos.
make_batch_photos() {
  photos=()
  local photo band
  for photo in 1 2 3 4 5 6 7 8; do
    for band in 1 2 3; do
      vips perlin "$work/band$band.v" 4000 3000 --cell-size $((97 * band + 50 + 13 * photo)) --seed $((10 * photo + band))
    done
    vips bandjoin "$work/band1.v $work/band2.v $work/band3.v" "$work/bands.v"
    vips linear "$work/bands.v" "$work/scaled.v" 150 128 --uchar
    vips copy "$work/scaled.v" "$work/photo$photo.jpg[Q=90]"
    photos+=("photo$photo.jpg")
  done
  rm -f "$work"/*.v
}
