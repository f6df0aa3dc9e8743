// The page's line to the engine in the browser face: a WebSocket to the page's own
// origin, opened with the per-run key from the page address, reopened whenever it drops.

const firstRetryMs = 250;
const longestRetryMs = 4000;

// The address's query without the key: the engine needs the rest (e.g. "autostarted"),
// never the key itself.
export function queryWithoutKey(search) {
  const parts = search.replace(/^\?/, '').split('&').filter((part) => {
    if (part === '') return false;
    const name = part.split('=')[0];
    try {
      return decodeURIComponent(name.replace(/\+/g, ' ')) !== 'k';
    } catch {
      return true;
    }
  });
  return parts.length ? `?${parts.join('&')}` : '';
}

export function openSocketLink({ onOpen, onMessage, onStateChange }) {
  const key = new URLSearchParams(location.search).get('k') ?? '';
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const url = `${scheme}//${location.host}/ws?k=${encodeURIComponent(key)}`;
  let socket = null;
  let retryMs = firstRetryMs;
  let closedForGood = false;

  function connect() {
    socket = new WebSocket(url);
    socket.addEventListener('open', () => {
      retryMs = firstRetryMs;
      onStateChange?.('up');
      onOpen();
    });
    socket.addEventListener('message', (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message && typeof message === 'object') onMessage(message);
    });
    socket.addEventListener('close', () => {
      socket = null;
      if (closedForGood) return;
      onStateChange?.('down');
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, longestRetryMs);
    });
  }

  connect();
  return {
    // Messages sent while the line is down are dropped: what they answered is stale.
    send(message) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
    close() {
      closedForGood = true;
      socket?.close();
    },
  };
}
