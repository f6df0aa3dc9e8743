// The page's line to the engine in the browser face: a WebSocket to the page's own origin,
// reopened whenever it drops. The browser brings the session cookie that the first load of
// the page (with the run's one-time key) was given; the page itself never sees a secret.

const firstRetryMs = 250;
const longestRetryMs = 4000;

// The address's query without a key (the face takes it out before the page loads): the
// engine needs the rest (e.g. "autostarted"), never a key.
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
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const url = `${scheme}//${location.host}/ws`;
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
