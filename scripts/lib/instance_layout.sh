# shellcheck shell=bash
# The folder of one instance among several on a host (the layout deploy/systemd names):
#   INSTANCE/config/                  its own config.yaml
#   INSTANCE/storage/logs, tmp/       its own logs and request bodies in progress
#   INSTANCE/storage/app/private/     its own RSA pair (written at each start)
#   INSTANCE/storage/web, tools, app/public  links into the one shared storage folder
# lay_out_instance INSTANCE SHARED_STORAGE
lay_out_instance() {
  local dir=$1 shared=$2
  mkdir -p "$dir/config" "$dir/storage/logs" "$dir/storage/tmp" "$dir/storage/app"
  install -d -m 0700 "$dir/storage/app/private"
  local part
  for part in web tools app/public; do
    [ -e "$shared/$part" ] || mkdir -p "$shared/$part"
    ln -sfn "$shared/$part" "$dir/storage/$part"
  done
}
